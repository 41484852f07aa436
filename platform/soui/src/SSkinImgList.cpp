/*
 * Image skin whose picture holds states_ equal-width slices side by side. GetSkinSize reports the
 * size of one slice, and StateRect maps a state index to its slice for DrawByIndex here and for
 * derived skins.
 */
#include "soui/SSkinImgList.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

namespace soui {

HRESULT SSkinImgList::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"src") {
        image_ = SApplication::GetInstance() ? SApplication::GetInstance()->LoadSkinImage(value) : nullptr;
        return S_OK;
    }
    if (name == L"states") {
        // Non-numbers fall back to 1 and anything below 1 becomes 1, so GetSkinSize never divides
        // by zero.
        states_ = ParseInt(value, 1);
        if (states_ < 1)
            states_ = 1;
        return S_OK;
    }
    return SSkinObjBase::SetAttribute(name, value);
}

SIZE SSkinImgList::GetSkinSize() const
{
    if (!image_)
        return SIZE{0, 0};
    // Integer division: a 100-pixel image with 3 states gives 33-pixel slices, and the last pixel
    // column is never drawn.
    return SIZE{static_cast<LONG>(image_->GetWidth()) / states_, static_cast<LONG>(image_->GetHeight())};
}

RECT SSkinImgList::StateRect(int index) const
{
    SIZE size = GetSkinSize();
    // An out-of-range index draws the first slice instead of nothing.
    if (index < 0 || index >= states_)
        index = 0;
    return RECT{index * size.cx, 0, (index + 1) * size.cx, size.cy};
}

void SSkinImgList::DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha)
{
    if (!image_)
        return;
    target->DrawImage(image_.get(), rect, StateRect(index), alpha);
}

}  // namespace soui
