// "img": a picture drawn from its skin (attribute "skin"; "iconIndex" picks a state picture).
// It takes no mouse input unless msgTransparent="0".
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SImageWnd : public SWindow {
    KIT_CLASS_NAME(SImageWnd, SWindow, L"img")
public:
    SImageWnd() { msgTransparent_ = true; }
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    int GetIconIndex() const { return iconIndex_; }

protected:
    void DrawBackground(SRenderTarget* target) override;

private:
    int iconIndex_ = 0;
};

}  // namespace soui
