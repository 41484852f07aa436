#include "soui/SCaption.h"

namespace soui {

void SCaption::OnLButtonDown(UINT flags, POINT point)
{
    SWindow::OnLButtonDown(flags, point);
    HWND host = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
    if (!host)
        return;
    RECT window;
    ::GetWindowRect(host, &window);
    windowStart_ = {window.left, window.top};
    dragStart_ = point;
    ClientToScreen(host, &dragStart_);
}

void SCaption::OnMouseMove(UINT flags, POINT point)
{
    HWND host = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
    if (!host || !(GetState() & WndState_PushDown) || !(flags & MK_LBUTTON))
        return;
    // The point is relative to where the window is now, which changes while it is dragged.
    POINT now = point;
    ClientToScreen(host, &now);
    const int x = windowStart_.x + (now.x - dragStart_.x);
    const int y = windowStart_.y + (now.y - dragStart_.y);
    ::SetWindowPos(host, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace soui
