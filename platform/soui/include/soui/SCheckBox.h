// "check": a check box. A click toggles it before its command event fires. Its skin holds
// eight pictures (normal, hover, pushed, disabled; then the same checked) and is drawn as a
// box at the left, the text beside it; without a skin the kit draws a plain box.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SCheckBox : public SWindow {
    KIT_CLASS_NAME(SCheckBox, SWindow, L"check")
public:
    SCheckBox() { focusable_ = true; }
    SIZE GetDesiredSize(const RECT& parentClient) override;

protected:
    void OnClick() override;
    void DrawBackground(SRenderTarget* target) override;
    RECT GetTextRect() const override;

private:
    SIZE BoxSize() const;
    static const int kTextGap = 4;
};

}  // namespace soui
