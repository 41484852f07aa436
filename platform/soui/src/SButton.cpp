/*
 * Draws a button background: with a skin or background colour SWindow draws it; otherwise it fills
 * a face and draws a frame whose colours follow the state, with disabled winning over pushed and
 * pushed over hover.
 */
#include "soui/SButton.h"

namespace soui {

void SButton::DrawBackground(SRenderTarget* target)
{
    if (GetSkin() || GetBkgndColor()) {
        SWindow::DrawBackground(target);
        return;
    }
    const RECT rect = GetWindowRect();
    const DWORD state = GetState();
    DWORD face = 0xFFF0F0F0, frame = 0xFFADADAD;
    if (state & WndState_Disable) {
        face = 0xFFF4F4F4;
        frame = 0xFFBFBFBF;
    } else if (state & WndState_PushDown) {
        face = 0xFFCCE4F7;
        frame = 0xFF005499;
    } else if (state & WndState_Hover) {
        face = 0xFFE5F1FB;
        frame = 0xFF0078D7;
    }
    target->FillSolidRect(rect, face);
    target->DrawRectangle(rect, frame);
}

}  // namespace soui
