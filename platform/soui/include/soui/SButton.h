// "button": a push button with a centred text, drawn by its skin when it has one and in the
// kit's own flat look otherwise.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SButton : public SWindow {
    KIT_CLASS_NAME(SButton, SWindow, L"button")
public:
    SButton()
    {
        focusable_ = true;
        textAlign_ = DT_CENTER;
    }

protected:
    void DrawBackground(SRenderTarget* target) override;
};

}  // namespace soui
