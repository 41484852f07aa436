/*
 * Draws a radio box from skins. The button skin also sets the desired size, an optional icon skin
 * is placed at an offset within the client area, and the text is shifted right by a set offset.
 * Both skins draw the same frame index, which GetFrame takes from the state.
 */
#include "soui/SRadioBox2.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

#include <stdio.h>

namespace soui {

namespace {
SSkinObjBase* FindSkin(const std::wstring& name)
{
    SApplication* app = SApplication::GetInstance();
    return app ? app->GetSkin(name) : nullptr;
}
}  // namespace

HRESULT SRadioBox2::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"skin") {
        buttonSkin_ = FindSkin(value);
    } else if (name == L"focusSkin") {
        focusSkin_ = FindSkin(value);
    } else if (name == L"iconSkin") {
        iconSkin_ = FindSkin(value);
    } else if (name == L"iconPos") {
        POINT pos = {0, 0};
        // Both numbers must parse, as in "4,2"; otherwise the previous position stays.
        if (swscanf(value.c_str(), L"%ld,%ld", &pos.x, &pos.y) == 2)
            iconPos_ = pos;
    } else if (name == L"textOffset") {
        textOffset_ = ParseInt(value, 0);
    } else if (name == L"checked") {
        // Any nonzero integer or the word "true" checks the box.
        SetCheck(ParseInt(value, 0) != 0 || value == L"true");
    } else {
        return SRadioBox::SetAttribute(name, value, loading);
    }
    if (!loading)
        Invalidate();
    return S_OK;
}

SIZE SRadioBox2::GetDesiredSize(const RECT& parentClient)
{
    return buttonSkin_ ? buttonSkin_->GetSkinSize() : SRadioBox::GetDesiredSize(parentClient);
}

RECT SRadioBox2::GetTextRect() const
{
    RECT rect = SRadioBox::GetTextRect();
    rect.left += textOffset_;
    // An offset wider than the text area leaves the area empty rather than inverted.
    if (rect.left > rect.right)
        rect.left = rect.right;
    return rect;
}

int SRadioBox2::GetFrame() const
{
    const DWORD state = GetState();
    // Frame 2 is for pressed or checked, 1 for hover and 0 otherwise, so checked wins over hover.
    if ((state & WndState_PushDown) || IsChecked())
        return 2;
    if (state & WndState_Hover)
        return 1;
    return 0;
}

void SRadioBox2::OnPaint(SRenderTarget* target)
{
    const RECT client = GetClientRect();
    const int frame = GetFrame();
    if (buttonSkin_)
        buttonSkin_->DrawByIndex(target, client, frame);
    if (iconSkin_) {
        const SIZE size = iconSkin_->GetSkinSize();
        const RECT icon = {client.left + iconPos_.x, client.top + iconPos_.y, client.left + iconPos_.x + size.cx,
                           client.top + iconPos_.y + size.cy};
        iconSkin_->DrawByIndex(target, icon, frame);
    }
    DrawText(target);
}

}  // namespace soui
