/*
 * Conversion helpers for SCefWebView. Each takes a window message's parameters, reads any other
 * key state with GetKeyState at the moment of the call, and returns the browser library's input
 * values; none keeps state between calls. KeyEventFor builds on KeyboardModifiers, and the mouse
 * paths pair ClickFor or WheelDeltas with MouseModifiers.
 */
#include "WebViewInput.h"

namespace {

// GetKeyState sets the high bit while a key is down, which makes the SHORT negative; the low bit
// is the toggle state.
bool Held(int key) { return GetKeyState(key) < 0; }
bool Toggled(int key) { return (GetKeyState(key) & 1) != 0; }
// Bit 24 of a key message's lParam is the extended-key flag.
bool Extended(LPARAM lParam) { return (lParam & (1 << 24)) != 0; }

}  // namespace

// A message that is not a button message gets the defaults with isButton false, so WM_MOUSEMOVE
// gives left, down, one click. A double-click message is reported as a down with clickCount 2; its
// release arrives as the ordinary up with a count of 1.
WebViewClick ClickFor(UINT message)
{
    struct Row {
        UINT message;
        cef_mouse_button_type_t button;
        bool mouseUp;
        int clickCount;
    };
    static const Row kRows[] = {
        {WM_LBUTTONDOWN, MBT_LEFT, false, 1},    {WM_LBUTTONUP, MBT_LEFT, true, 1},
        {WM_LBUTTONDBLCLK, MBT_LEFT, false, 2},  {WM_RBUTTONDOWN, MBT_RIGHT, false, 1},
        {WM_RBUTTONUP, MBT_RIGHT, true, 1},      {WM_RBUTTONDBLCLK, MBT_RIGHT, false, 2},
        {WM_MBUTTONDOWN, MBT_MIDDLE, false, 1},  {WM_MBUTTONUP, MBT_MIDDLE, true, 1},
        {WM_MBUTTONDBLCLK, MBT_MIDDLE, false, 2},
    };
    WebViewClick click;
    for (const Row& row : kRows)
        if (row.message == message) {
            click.isButton = true;
            click.button = row.button;
            click.mouseUp = row.mouseUp;
            click.clickCount = row.clickCount;
        }
    return click;
}

// Alt has no MK_ flag, so it is read from the keyboard state. Shift, Control and the buttons come
// from wParam as the message recorded them.
uint32_t MouseModifiers(WPARAM wParam)
{
    uint32_t flags = 0;
    if (Held(VK_MENU))
        flags |= EVENTFLAG_ALT_DOWN;
    if (wParam & MK_SHIFT)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (wParam & MK_CONTROL)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (wParam & MK_LBUTTON)
        flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (wParam & MK_MBUTTON)
        flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    if (wParam & MK_RBUTTON)
        flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    if (Toggled(VK_NUMLOCK))
        flags |= EVENTFLAG_NUM_LOCK_ON;
    if (Toggled(VK_CAPITAL))
        flags |= EVENTFLAG_CAPS_LOCK_ON;
    return flags;
}

// Shift, Control, Alt and the locks are read from the live keyboard state. The key-pad and
// left/right flags depend on the key itself.
uint32_t KeyboardModifiers(WPARAM key, LPARAM lParam)
{
    uint32_t flags = 0;
    if (Held(VK_SHIFT))
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (Held(VK_CONTROL))
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (Held(VK_MENU))
        flags |= EVENTFLAG_ALT_DOWN;
    if (Toggled(VK_NUMLOCK))
        flags |= EVENTFLAG_NUM_LOCK_ON;
    if (Toggled(VK_CAPITAL))
        flags |= EVENTFLAG_CAPS_LOCK_ON;

    switch (key) {
    case VK_RETURN:
        // Enter on the numeric pad arrives with the extended bit set; the main Enter key arrives
        // without it.
        if (Extended(lParam))
            flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
        // Navigation keys from the dedicated block carry the extended bit. Without the bit they
        // came from the numeric pad with Num Lock off, so VK_HOME with bit 24 clear is marked key
        // pad.
        if (!Extended(lParam))
            flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    case VK_NUMLOCK:
    case VK_NUMPAD0:
    case VK_NUMPAD1:
    case VK_NUMPAD2:
    case VK_NUMPAD3:
    case VK_NUMPAD4:
    case VK_NUMPAD5:
    case VK_NUMPAD6:
    case VK_NUMPAD7:
    case VK_NUMPAD8:
    case VK_NUMPAD9:
    case VK_DIVIDE:
    case VK_MULTIPLY:
    case VK_SUBTRACT:
    case VK_ADD:
    case VK_DECIMAL:
    case VK_CLEAR:
        flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    case VK_SHIFT:
        // Left is tested first, so when both Shift keys are held the event is marked left; Control
        // and Alt below work the same way.
        if (Held(VK_LSHIFT))
            flags |= EVENTFLAG_IS_LEFT;
        else if (Held(VK_RSHIFT))
            flags |= EVENTFLAG_IS_RIGHT;
        break;
    case VK_CONTROL:
        if (Held(VK_LCONTROL))
            flags |= EVENTFLAG_IS_LEFT;
        else if (Held(VK_RCONTROL))
            flags |= EVENTFLAG_IS_RIGHT;
        break;
    case VK_MENU:
        if (Held(VK_LMENU))
            flags |= EVENTFLAG_IS_LEFT;
        else if (Held(VK_RMENU))
            flags |= EVENTFLAG_IS_RIGHT;
        break;
    case VK_LWIN:
        flags |= EVENTFLAG_IS_LEFT;
        break;
    case VK_RWIN:
        flags |= EVENTFLAG_IS_RIGHT;
        break;
    default:
        break;
    }
    return flags;
}

// wParam becomes windows_key_code for every message, so for char messages it is the character
// code. The whole lParam is passed as native_key_code. The system variants set is_system_key, and
// both character fields stay 0.
CefKeyEvent KeyEventFor(UINT message, WPARAM wParam, LPARAM lParam)
{
    CefKeyEvent event;
    event.windows_key_code = static_cast<int>(wParam);
    event.native_key_code = static_cast<int>(lParam);
    event.is_system_key = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        event.type = KEYEVENT_RAWKEYDOWN;
    else if (message == WM_KEYUP || message == WM_SYSKEYUP)
        event.type = KEYEVENT_KEYUP;
    else
        event.type = KEYEVENT_CHAR;
    event.character = 0;
    event.unmodified_character = 0;
    event.focus_on_editable_field = 0;
    event.modifiers = KeyboardModifiers(wParam, lParam);
    return event;
}

// Shift turns the vertical wheel horizontal: a delta of -120 with Shift held gives deltaX -120 and
// deltaY 0.
void WheelDeltas(WPARAM wParam, int& deltaX, int& deltaY)
{
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (Held(VK_SHIFT)) {
        deltaX = delta;
        deltaY = 0;
    } else {
        deltaX = 0;
        deltaY = delta;
    }
}
