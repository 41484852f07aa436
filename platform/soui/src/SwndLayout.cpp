/*
 * Parses a position string of two or four comma-separated items into anchored offsets and resolves
 * them into a rectangle inside a parent. ParsePos checks every item with ParseItem before storing
 * any of them. Compute then resolves left and top against the parent or the previous sibling's
 * rectangle. It takes right and bottom either from items three and four or from width_ and
 * height_, using the content size where either is kSizeFromContent.
 */
#include "soui/SwndLayout.h"

#include "soui/SUtils.h"

#include <cwctype>

namespace soui {

// The first character picks the anchor and is stripped; text without one of these prefixes keeps
// Item's default anchor and is all number. A '-' prefix selects the far edge, so "-8" means 8 in
// from the right or bottom, not a negative offset.
bool SwndLayout::ParseItem(const std::wstring& text, bool sizeAllowed, Item* item)
{
    if (text.empty())
        return false;
    std::wstring number = text;
    Item result;
    switch (text[0]) {
    case L'%': result.anchor = Anchor::Percent; number = text.substr(1); break;
    case L'[': result.anchor = Anchor::Previous; number = text.substr(1); break;
    case L'|': result.anchor = Anchor::Center; number = text.substr(1); break;
    case L'@':
        if (!sizeAllowed)
            return false;
        result.anchor = Anchor::Size;
        number = text.substr(1);
        break;
    case L'-': result.anchor = Anchor::Far; number = text.substr(1); break;
    default: break;
    }
    number = TrimText(number);
    if (number.empty())
        return false;
    // Only the centre and previous-sibling forms take a sign of their own.
    const bool signAllowed = result.anchor == Anchor::Center || result.anchor == Anchor::Previous;
    // Other anchors with a leading sign fail the digit loop below, so "%-5" is rejected; a bare
    // "|+" is caught by the next check.
    size_t start = (signAllowed && (number[0] == L'-' || number[0] == L'+')) ? 1 : 0;
    if (start == number.size())
        return false;
    for (size_t i = start; i < number.size(); ++i) {
        if (!std::iswdigit(number[i]))
            return false;
    }
    // A '+' is dropped before parsing while a '-' is kept, so "[-3" gives -3.
    result.value = ParseInt(number[0] == L'+' ? number.substr(1) : number, 0);
    *item = result;
    return true;
}

bool SwndLayout::ParsePos(const std::wstring& pos)
{
    std::vector<std::wstring> parts = SplitText(pos, L',');
    if (parts.size() != 2 && parts.size() != 4)
        return false;
    // Items are parsed into a local array so a failure part way leaves items_ and count_
    // unchanged; only the third and fourth items may use the '@' size form.
    Item parsed[4];
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ParseItem(parts[i], i >= 2, &parsed[i]))
            return false;
    }
    for (size_t i = 0; i < parts.size(); ++i)
        items_[i] = parsed[i];
    count_ = static_cast<int>(parts.size());
    return true;
}

// Percent example: edges 0 and 200 with value 25 give 0 + MulDiv(200, 25, 100) = 50. Size items
// never reach here from Compute, so that case only falls back to the near edge.
LONG SwndLayout::Resolve(const Item& item, LONG nearEdge, LONG farEdge, const LONG* previousFar)
{
    switch (item.anchor) {
    case Anchor::Near: return nearEdge + item.value;
    case Anchor::Far: return farEdge - item.value;
    case Anchor::Percent: return nearEdge + MulDiv(farEdge - nearEdge, item.value, 100);
    case Anchor::Previous: return (previousFar ? *previousFar : nearEdge) + item.value;
    case Anchor::Center: return nearEdge + (farEdge - nearEdge) / 2 + item.value;
    case Anchor::Size: break;
    }
    return nearEdge;
}

RECT SwndLayout::Compute(const RECT& parent, const RECT* previous, SIZE content) const
{
    const LONG width = width_ == kSizeFromContent ? content.cx : width_;
    const LONG height = height_ == kSizeFromContent ? content.cy : height_;
    RECT rect;
    // With no position the rectangle sits at the parent's top-left, and a kSizeFromContent
    // dimension stretches to the parent's edge instead of taking the content size.
    if (count_ == 0) {
        rect.left = parent.left;
        rect.top = parent.top;
        rect.right = width_ == kSizeFromContent ? parent.right : parent.left + width;
        rect.bottom = height_ == kSizeFromContent ? parent.bottom : parent.top + height;
        return rect;
    }
    const LONG* previousRight = previous ? &previous->right : nullptr;
    const LONG* previousBottom = previous ? &previous->bottom : nullptr;
    rect.left = Resolve(items_[0], parent.left, parent.right, previousRight);
    rect.top = Resolve(items_[1], parent.top, parent.bottom, previousBottom);
    // Example: parent {0,0,200,100}, previous bottom 30 and "|-20,[5,@40,@10" give left 80, top
    // 35, right 120, bottom 45.
    if (count_ == 4) {
        rect.right = items_[2].anchor == Anchor::Size ? rect.left + items_[2].value
                                                       : Resolve(items_[2], parent.left, parent.right, previousRight);
        rect.bottom = items_[3].anchor == Anchor::Size
                          ? rect.top + items_[3].value
                          : Resolve(items_[3], parent.top, parent.bottom, previousBottom);
    } else {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    // Far or percent items can land before the opposite edge; clamping keeps width and height at
    // zero or more.
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
    return rect;
}

}  // namespace soui
