/*
 * Up/down spin control that holds an integer value_ clamped to [min_, max_] and copies it into a
 * "buddy" window looked up by name under the same parent. A click in the upper half steps up by
 * step_ and a click in the lower half steps down. Each click first re-reads the buddy's text, then
 * writes the buddy back and fires a command event. During loading, min, max and value are stored
 * unclamped and OnCreate reconciles them once; later changes go through SetRange and SetValue,
 * which clamp at once.
 */
#include "soui/SSpinButtonCtrl.h"

#include "soui/SUtils.h"

#include <algorithm>

namespace soui {

HRESULT SSpinButtonCtrl::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"buddy") {
        buddyName_ = value;
    } else if (name == L"min") {
        // Nothing is clamped while loading, so the order of the min, max and value attributes in
        // the markup does not matter.
        loading ? void(min_ = ParseInt(value, 0)) : SetRange(ParseInt(value, 0), max_);
    } else if (name == L"max") {
        loading ? void(max_ = ParseInt(value, 100)) : SetRange(min_, ParseInt(value, 100));
    } else if (name == L"value") {
        loading ? void(value_ = ParseInt(value, 0)) : SetValue(ParseInt(value, 0));
    } else if (name == L"step") {
        // A step below 1 or an unparsable step becomes 1.
        step_ = std::max(1, ParseInt(value, 1));
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    return S_OK;
}

int SSpinButtonCtrl::OnCreate()
{
    // An inverted range collapses upward: min 10 with max 5 gives the range 10..10.
    max_ = std::max(min_, max_);
    value_ = std::min(std::max(value_, min_), max_);
    return 0;
}

SWindow* SSpinButtonCtrl::GetBuddy() const
{
    if (buddyName_.empty() || !GetParent())
        return nullptr;
    // FindChildByName searches the parent's whole subtree, so the buddy need not be a direct
    // sibling.
    return GetParent()->FindChildByName(buddyName_);
}

void SSpinButtonCtrl::SetRange(int min, int max)
{
    min_ = min;
    max_ = std::max(min, max);
    // Re-clamps the current value into the new range through SetValue.
    SetValue(value_);
}

void SSpinButtonCtrl::SetValue(int value, bool writeBuddy)
{
    value_ = std::min(std::max(value, min_), max_);
    if (writeBuddy)
        WriteBuddy();
    Invalidate();
}

void SSpinButtonCtrl::WriteBuddy()
{
    SWindow* buddy = GetBuddy();
    if (!buddy)
        return;
    const std::wstring text = std::to_wstring(value_);
    // The buddy's text is written only when it differs from the value's decimal form.
    if (buddy->GetWindowText() != text)
        buddy->SetWindowText(text);
}

std::wstring SSpinButtonCtrl::GetProbeText()
{
    return std::to_wstring(value_);
}

void SSpinButtonCtrl::OnLButtonDown(UINT flags, POINT point)
{
    SWindow::OnLButtonDown(flags, point);
    const RECT rect = GetClientRect();
    // The value may have been typed into the buddy meanwhile: step from what it shows.
    if (SWindow* buddy = GetBuddy())
        value_ = ParseInt(buddy->GetWindowText(), value_);
    const bool up = point.y < rect.top + (rect.bottom - rect.top) / 2;
    // The sum is taken in long long so a value near the int limits cannot overflow before it is
    // clamped.
    const long long next = static_cast<long long>(value_) + (up ? step_ : -step_);
    SetValue(static_cast<int>(std::min<long long>(std::max<long long>(next, min_), max_)));
    // The command fires even when the value is already at a bound and does not change.
    FireCommand();
}

// A small solid triangle in the middle of the half, drawn row by row.
void SSpinButtonCtrl::DrawArrow(SRenderTarget* target, const RECT& half, bool up)
{
    // Row count is the smaller of a quarter of the width and half of the height, at least 1; a
    // 16x10 half gives min(4, 5) = 4 rows.
    const int rows = std::max<int>(1, std::min<int>((half.right - half.left) / 4, (half.bottom - half.top) / 2));
    const LONG centre = (half.left + half.right) / 2;
    const LONG top = half.top + ((half.bottom - half.top) - rows) / 2;
    for (int row = 0; row < rows; ++row) {
        // Each row spans 2*width+2 pixels. The up arrow starts with a 2-pixel tip in row 0 and
        // widens downward; the down arrow is the mirror image.
        const int width = up ? row : rows - 1 - row;
        target->FillSolidRect(RECT{centre - width - 1, top + row, centre + width + 1, top + row + 1}, 0xFF606060);
    }
}

void SSpinButtonCtrl::OnPaint(SRenderTarget* target)
{
    const RECT rect = GetClientRect();
    const LONG middle = rect.top + (rect.bottom - rect.top) / 2;
    const RECT upper = {rect.left, rect.top, rect.right, middle};
    const RECT lower = {rect.left, middle, rect.right, rect.bottom};
    // A skin with at least two states draws both halves. The lower half uses index 4, the first
    // checked slice in StateToIndex's layout, when there are at least 8 states, otherwise index 1.
    if (GetSkin() && GetSkin()->GetStates() >= 2) {
        GetSkin()->DrawByIndex(target, upper, 0);
        GetSkin()->DrawByIndex(target, lower, GetSkin()->GetStates() >= 8 ? 4 : 1);
        return;
    }
    // Without a usable skin: grey fill, an outline for each half, and one arrow in each.
    target->FillSolidRect(rect, 0xFFF0F0F0);
    target->DrawRectangle(upper, 0xFFA0A0A0);
    target->DrawRectangle(lower, 0xFFA0A0A0);
    DrawArrow(target, upper, true);
    DrawArrow(target, lower, false);
}

}  // namespace soui
