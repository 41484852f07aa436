// Where a control sits inside its parent, from its "pos" attribute and its size attributes.
//
// pos holds two values (left, top; the size comes from width/height or from the content) or
// four (left, top, right, bottom). Each value is one of
//   N     N pixels from the parent's near edge (left or top)
//   -N    N pixels back from the parent's far edge (right or bottom)
//   %P    P percent of the parent's width or height from its near edge
//   [N    N pixels after the previous sibling's far edge (its right or bottom)
//   |N    N pixels from the parent's centre
//   @N    only for right and bottom: a width or height of N pixels
// The previous sibling is the nearest earlier sibling that takes space (a hidden control with
// display="0" takes none); without one, "[" counts from the parent's near edge.
// Without pos a control fills its parent, or takes width/height at the parent's top left.
#pragma once

#include <windows.h>

#include <string>

namespace soui {

class SwndLayout {
public:
    enum class Anchor { Near, Far, Percent, Previous, Center, Size };
    struct Item {
        Anchor anchor = Anchor::Near;
        int value = 0;
    };

    // False when the text is no valid pos; the layout is then left unchanged.
    bool ParsePos(const std::wstring& pos);
    void SetWidth(int width) { width_ = width; }
    void SetHeight(int height) { height_ = height; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int PosCount() const { return count_; }
    bool IsFloat() const { return count_ != 0; }

    // parent: the parent's client rectangle; previous: the previous sibling's rectangle or null;
    // content: the size the control wants for its content.
    RECT Compute(const RECT& parent, const RECT* previous, SIZE content) const;

    static const int kSizeFromContent = -1;

private:
    static bool ParseItem(const std::wstring& text, bool sizeAllowed, Item* item);
    static LONG Resolve(const Item& item, LONG nearEdge, LONG farEdge, const LONG* previousFar);

    Item items_[4];
    int count_ = 0;
    int width_ = kSizeFromContent;
    int height_ = kSizeFromContent;
};

}  // namespace soui
