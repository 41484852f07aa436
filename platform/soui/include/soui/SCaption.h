// "caption": the part of a host window by which the window is dragged.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SCaption : public SWindow {
    KIT_CLASS_NAME(SCaption, SWindow, L"caption")
protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;

private:
    POINT dragStart_ = {0, 0};      // screen position of the button-down
    POINT windowStart_ = {0, 0};    // the host's screen position then
};

}  // namespace soui
