/*
 * Attaches this thread's input to the foreground window's thread so SetForegroundWindow can take
 * effect. It toggles topmost to raise the window without moving or sizing it. It detaches only if
 * the attach succeeded.
 */
#include "ForegroundWindow.h"

void ForceForegroundWindow(HWND window)
{
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD currentThread = GetCurrentThreadId();
    const bool attached = foregroundThread && foregroundThread != currentThread &&
                          AttachThreadInput(currentThread, foregroundThread, TRUE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
    if (attached)
        AttachThreadInput(currentThread, foregroundThread, FALSE);
}
