// "radio2": a radio button drawn from skins, with an extra icon. Attributes: "skin" (the button's
// pictures: normal, hover, selected), "focusSkin" (kept, not drawn), "iconSkin" and "iconPos"
// ("x,y" from the top-left of the client area), "textOffset" (moves the text right) and "checked".
#pragma once

#include "soui/SRadioBox.h"

namespace soui {

class SRadioBox2 : public SRadioBox {
    KIT_CLASS_NAME(SRadioBox2, SRadioBox, L"radio2")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    SIZE GetDesiredSize(const RECT& parentClient) override;

    // The picture drawn: 2 when pressed or selected, else 1 under the mouse, else 0.
    int GetFrame() const;
    SSkinObjBase* GetButtonSkin() const { return buttonSkin_; }
    SSkinObjBase* GetIconSkin() const { return iconSkin_; }
    POINT GetIconPos() const { return iconPos_; }
    int GetTextOffset() const { return textOffset_; }
    RECT GetTextRect() const override;

protected:
    void OnPaint(SRenderTarget* target) override;

private:
    SSkinObjBase* buttonSkin_ = nullptr;
    SSkinObjBase* focusSkin_ = nullptr;
    SSkinObjBase* iconSkin_ = nullptr;
    POINT iconPos_ = {0, 0};
    int textOffset_ = 0;
};

}  // namespace soui
