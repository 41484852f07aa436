// Brings a window to the front even when another program's window is in the foreground. UI
// thread.
#pragma once

#include <windows.h>

void ForceForegroundWindow(HWND window);
