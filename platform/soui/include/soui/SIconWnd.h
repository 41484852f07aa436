// "icon": an icon from the program's resources, src="ICON_NAME:size".
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SIconWnd : public SWindow {
    KIT_CLASS_NAME(SIconWnd, SWindow, L"icon")
public:
    // Starts message-transparent, like the kit's other picture controls, so the mouse goes through
    // it to the control beneath.
    SIconWnd() { msgTransparent_ = true; }
    ~SIconWnd() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    // The size the layout is asked to give this control, within its parent's client rectangle.
    SIZE GetDesiredSize(const RECT& parentClient) override;
    // Null while the control holds no icon.
    HICON GetIcon() const { return icon_; }

protected:
    void DrawBackground(SRenderTarget* target) override;

private:
    HICON icon_ = nullptr;
    SIZE iconSize_ = {0, 0};
};

}  // namespace soui
