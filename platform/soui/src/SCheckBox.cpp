/*
 * Lays out and draws a check box as a box at the left, centred vertically, followed by kTextGap
 * and the text. The box takes the skin's size, or 14 by 14 without a skin, and a click toggles the
 * check and then fires a command.
 */
#include "soui/SCheckBox.h"

#include <algorithm>

namespace soui {

SIZE SCheckBox::BoxSize() const
{
    if (GetSkin())
        return GetSkin()->GetSkinSize();
    return SIZE{14, 14};
}

SIZE SCheckBox::GetDesiredSize(const RECT&)
{
    SIZE box = BoxSize();
    SIZE text = SRenderTarget::MeasureText(text_, GetFont());
    // With no text the width is the box alone; e.g. a 14x14 box with 40x16 text gives 14 +
    // kTextGap + 40 wide and 16 high.
    SIZE size = {box.cx, std::max(box.cy, text.cy)};
    if (text.cx > 0)
        size.cx += kTextGap + text.cx;
    return size;
}

void SCheckBox::OnClick()
{
    SetCheck(!IsChecked());
    FireCommand();
}

void SCheckBox::DrawBackground(SRenderTarget* target)
{
    const RECT rect = GetWindowRect();
    if (GetBkgndColor())
        target->FillSolidRect(rect, GetBkgndColor());
    const SIZE box = BoxSize();
    const LONG top = rect.top + ((rect.bottom - rect.top) - box.cy) / 2;
    const RECT boxRect = {rect.left, top, rect.left + box.cx, top + box.cy};
    if (GetSkin()) {
        GetSkin()->DrawByState(target, boxRect, GetState());
        return;
    }
    const DWORD state = GetState();
    target->FillSolidRect(boxRect, (state & WndState_Disable) ? 0xFFF0F0F0 : 0xFFFFFFFF);
    target->DrawRectangle(boxRect, (state & (WndState_Hover | WndState_PushDown)) ? 0xFF0078D7 : 0xFF808080);
    if (IsChecked()) {
        // The mark is inset 3 on each side, so the default 14x14 box gets an 8x8 mark.
        const RECT mark = {boxRect.left + 3, boxRect.top + 3, boxRect.right - 3, boxRect.bottom - 3};
        target->FillSolidRect(mark, 0xFF333333);
    }
}

RECT SCheckBox::GetTextRect() const
{
    RECT rect = GetClientRect();
    rect.left += BoxSize().cx + kTextGap;
    // A client narrower than the box plus the gap would give a negative width, so the text rect
    // collapses to empty at the right edge.
    if (rect.left > rect.right)
        rect.left = rect.right;
    return rect;
}

}  // namespace soui
