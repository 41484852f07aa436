// "text": a text label. It takes no mouse input, so clicks reach the control beneath it.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SStatic : public SWindow {
    KIT_CLASS_NAME(SStatic, SWindow, L"text")
public:
    SStatic() { msgTransparent_ = true; }
};

}  // namespace soui
