// "imgbtn": a button drawn entirely by its skin, one picture per state (normal, hover,
// pushed, disabled), with its text, if any, centred on top.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SImageButton : public SWindow {
    KIT_CLASS_NAME(SImageButton, SWindow, L"imgbtn")
public:
    SImageButton()
    {
        focusable_ = true;
        textAlign_ = DT_CENTER;
    }
};

}  // namespace soui
