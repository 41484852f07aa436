/*
 * Draws a progress bar whose value is clamped to a min–max range, as a background plus a filled
 * part proportional to the value, with an optional centred percentage. Range and value attributes
 * read during loading are stored unchecked and are clamped by OnCreate through SetRange. Later
 * changes go through SetRange or SetValue at once.
 */
#include "soui/SProgress.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

#include <algorithm>

namespace soui {

HRESULT SProgress::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    SApplication* app = SApplication::GetInstance();
    // While loading the values are kept as written and checked once all are read.
    if (name == L"min") {
        loading ? void(min_ = ParseInt(value, 0)) : SetRange(ParseInt(value, 0), max_);
    } else if (name == L"max") {
        loading ? void(max_ = ParseInt(value, 100)) : SetRange(min_, ParseInt(value, 100));
    } else if (name == L"value") {
        loading ? void(value_ = ParseInt(value, 0)) : SetValue(ParseInt(value, 0));
    } else if (name == L"showPercent") {
        showPercent_ = ParseBool(value);
    } else if (name == L"bkgndSkin") {
        bkgndSkin_ = app ? app->GetSkin(value) : nullptr;
    } else if (name == L"posSkin") {
        posSkin_ = app ? app->GetSkin(value) : nullptr;
    } else if (name == L"colorPos") {
        if (app)
            app->ResolveColor(value, &colorPos_);
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    if (!loading)
        Invalidate();
    return S_OK;
}

int SProgress::OnCreate()
{
    SetRange(min_, max_);
    return 0;
}

void SProgress::SetRange(int min, int max)
{
    min_ = min;
    // An inverted range collapses to its minimum: min 10 and max 5 become 10..10, and the value is
    // then pulled inside the range.
    max_ = std::max(min, max);
    value_ = std::min(std::max(value_, min_), max_);
    Invalidate();
}

void SProgress::GetRange(int* min, int* max) const
{
    if (min)
        *min = min_;
    if (max)
        *max = max_;
}

void SProgress::SetValue(int value)
{
    value = std::min(std::max(value, min_), max_);
    // An unchanged value skips the repaint.
    if (value == value_)
        return;
    value_ = value;
    Invalidate();
}

int SProgress::GetPercent() const
{
    if (max_ == min_)
        return 0;
    // The value is widened to 64 bits before multiplying. With min 0, max 200 and value 50 this
    // gives 25, and an empty range gives 0.
    return static_cast<int>(static_cast<long long>(value_ - min_) * 100 / (max_ - min_));
}

std::wstring SProgress::GetProbeText()
{
    wchar_t text[16];
    _snwprintf(text, 15, L"%d%%", GetPercent());
    text[15] = L'\0';
    return text;
}

void SProgress::OnPaint(SRenderTarget* target)
{
    const RECT rect = GetClientRect();
    if (bkgndSkin_)
        bkgndSkin_->DrawByIndex(target, rect, 0);
    else if (GetBkgndColor())
        target->FillSolidRect(rect, GetBkgndColor());
    else
        target->FillSolidRect(rect, 0xFFE6E6E6);
    RECT filled = rect;
    // For a 200-pixel-wide bar, range 0..100 and value 30, the filled part is 60 pixels. An empty
    // range leaves it zero-width, so nothing is filled.
    if (max_ > min_)
        filled.right = rect.left +
                       static_cast<LONG>(static_cast<long long>(rect.right - rect.left) * (value_ - min_) / (max_ - min_));
    if (filled.right > filled.left) {
        if (posSkin_)
            posSkin_->DrawByIndex(target, filled, 0);
        else
            target->FillSolidRect(filled, colorPos_);
    }
    if (showPercent_)
        target->DrawText(GetProbeText(), rect, GetFont(), GetTextColor(), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace soui
