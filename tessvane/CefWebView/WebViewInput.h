// How the browser control turns window messages into the browser library's input: the mouse
// button of a button message, the modifier flags of mouse and key messages, key events and
// wheel deltas. Key and button states are read with GetKeyState.
#pragma once

#include <windows.h>

#include <cef/CefTypes.h>

struct WebViewClick {
    bool isButton = false;  // false: not one of the nine button messages
    cef_mouse_button_type_t button = MBT_LEFT;
    bool mouseUp = false;
    int clickCount = 1;
};

WebViewClick ClickFor(UINT message);

// Alt (held), the buttons and Shift/Control of wParam, Num Lock and Caps Lock (toggled).
uint32_t MouseModifiers(WPARAM wParam);
// Shift, Control, Alt (held), Num Lock and Caps Lock (toggled), then the key's own flags: key pad,
// left or right.
uint32_t KeyboardModifiers(WPARAM key, LPARAM lParam);

// A key message (WM_KEYDOWN to WM_UNICHAR) as a key event.
CefKeyEvent KeyEventFor(UINT message, WPARAM wParam, LPARAM lParam);

// The wheel's delta from a WM_MOUSEWHEEL, horizontal while Shift is held.
void WheelDeltas(WPARAM wParam, int& deltaX, int& deltaY);
