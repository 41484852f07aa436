// The browser control's input translation: buttons, modifier flags, key events and the wheel.
// Key states are set on this thread's keyboard state, which GetKeyState reads.
#include <windows.h>

#include <initializer_list>

#include <gtest/gtest.h>

#include "WebViewInput.h"

namespace {

// Sets this thread's keyboard state: the keys held and the keys toggled, nothing else.
class KeyState {
public:
    // The current state is saved first so the destructor can put it back. The new state starts
    // with every key up and untoggled. Bit 0x80 is the "down" bit and bit 0x01 the "toggled" bit
    // that GetKeyState reports. Key codes must be below 256.
    KeyState(std::initializer_list<int> held, std::initializer_list<int> toggled = {})
    {
        GetKeyboardState(m_saved);
        BYTE state[256] = {};
        for (int key : held)
            state[key] |= 0x80;
        for (int key : toggled)
            state[key] |= 0x01;
        SetKeyboardState(state);
    }
    // Restoring the saved state keeps held keys from leaking into the next test.
    ~KeyState() { SetKeyboardState(m_saved); }

private:
    BYTE m_saved[256];
};

// Bit 24 of a key message's lParam is the extended-key flag.
const LPARAM kExtended = 1 << 24;

// Each button's down and up messages give a click count of 1, and its double-click message gives 2
// with mouseUp false.
TEST(WebViewInputTest, TheNineButtonMessages)
{
    const struct {
        UINT message;
        cef_mouse_button_type_t button;
        bool up;
        int count;
    } cases[] = {
        {WM_LBUTTONDOWN, MBT_LEFT, false, 1},   {WM_LBUTTONUP, MBT_LEFT, true, 1},
        {WM_LBUTTONDBLCLK, MBT_LEFT, false, 2}, {WM_RBUTTONDOWN, MBT_RIGHT, false, 1},
        {WM_RBUTTONUP, MBT_RIGHT, true, 1},     {WM_RBUTTONDBLCLK, MBT_RIGHT, false, 2},
        {WM_MBUTTONDOWN, MBT_MIDDLE, false, 1}, {WM_MBUTTONUP, MBT_MIDDLE, true, 1},
        {WM_MBUTTONDBLCLK, MBT_MIDDLE, false, 2},
    };
    for (const auto& c : cases) {
        const WebViewClick click = ClickFor(c.message);
        EXPECT_TRUE(click.isButton) << c.message;
        EXPECT_EQ(c.button, click.button) << c.message;
        EXPECT_EQ(c.up, click.mouseUp) << c.message;
        EXPECT_EQ(c.count, click.clickCount) << c.message;
    }
    // A non-button message reports isButton false.
    EXPECT_FALSE(ClickFor(WM_MOUSEMOVE).isButton);
}

// Shift and Control must come from the message's MK_ bits, while Alt, Num Lock and Caps Lock come
// from the keyboard state.
TEST(WebViewInputTest, MouseModifiersComeFromTheMessageAndTheKeyboard)
{
    {
        // With no key held, the flags follow the MK_ bits one for one.
        KeyState keys({});
        EXPECT_EQ(0u, MouseModifiers(0));
        EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON |
                                        EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_RIGHT_MOUSE_BUTTON),
                  MouseModifiers(MK_SHIFT | MK_CONTROL | MK_LBUTTON | MK_MBUTTON | MK_RBUTTON));
    }
    {
        // Alt is read as held; Num Lock and Caps Lock as toggled, not held.
        KeyState keys({VK_MENU, VK_SHIFT}, {VK_NUMLOCK, VK_CAPITAL});
        // Shift is held on the keyboard but is absent from the flags, because the message does not
        // carry MK_SHIFT.
        EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_ALT_DOWN | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON),
                  MouseModifiers(0))
            << "Shift held but not in the message";
    }
}

// Every key is up here, so only key-pad and side flags can appear. Return counts as key pad only
// when extended. Home, Insert and Down count as key pad only when not extended, because the keypad
// sends them without the flag. The Windows keys give their side from their own code.
TEST(WebViewInputTest, KeyboardModifiersWithKeyPadAndSides)
{
    KeyState none({});
    const struct {
        WPARAM key;
        LPARAM lParam;
        uint32_t flags;
    } cases[] = {
        {VK_RETURN, 0, 0},
        {VK_RETURN, kExtended, EVENTFLAG_IS_KEY_PAD},
        {VK_NUMPAD0, 0, EVENTFLAG_IS_KEY_PAD},
        {VK_ADD, 0, EVENTFLAG_IS_KEY_PAD},
        {VK_SEPARATOR, 0, 0},
        {VK_DIVIDE, kExtended, EVENTFLAG_IS_KEY_PAD},
        {VK_CLEAR, 0, EVENTFLAG_IS_KEY_PAD},
        {VK_NUMLOCK, kExtended, EVENTFLAG_IS_KEY_PAD},
        {VK_HOME, 0, EVENTFLAG_IS_KEY_PAD},  // the key pad's 7 with Num Lock off
        {VK_HOME, kExtended, 0},             // the Home key of its own
        {VK_DELETE, kExtended, 0},
        {VK_INSERT, 0, EVENTFLAG_IS_KEY_PAD},
        {VK_DOWN, 0, EVENTFLAG_IS_KEY_PAD},
        {VK_LWIN, 0, EVENTFLAG_IS_LEFT},
        {VK_RWIN, 0, EVENTFLAG_IS_RIGHT},
        {'A', kExtended, 0},
    };
    // The key code and lParam name a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(c.flags, KeyboardModifiers(c.key, c.lParam)) << c.key << " " << c.lParam;

    {
        // The generic keys give the Shift and Control flags to both calls. The side comes from the
        // specific key held: VK_RSHIFT makes Shift right, and VK_LCONTROL makes Control left.
        KeyState keys({VK_SHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL}, {VK_CAPITAL});
        EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_CAPS_LOCK_ON |
                                        EVENTFLAG_IS_RIGHT),
                  KeyboardModifiers(VK_SHIFT, 0));
        EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_CAPS_LOCK_ON |
                                        EVENTFLAG_IS_LEFT),
                  KeyboardModifiers(VK_CONTROL, 0));
    }
    {
        // Only the left Alt is held among the sided keys, so Alt reports left.
        KeyState keys({VK_MENU, VK_LMENU}, {VK_NUMLOCK});
        EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_ALT_DOWN | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_IS_LEFT),
                  KeyboardModifiers(VK_MENU, 0));
        // Asked about Shift with no Shift key held, no side flag is added.
        EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_ALT_DOWN | EVENTFLAG_NUM_LOCK_ON), KeyboardModifiers(VK_SHIFT, 0))
            << "neither Shift key held";
    }
}

// The SYS variants set is_system_key. WM_DEADCHAR and WM_UNICHAR both become KEYEVENT_CHAR without
// it.
TEST(WebViewInputTest, KeyEventsTypeAndSystemKeys)
{
    KeyState none({});
    const struct {
        UINT message;
        cef_key_event_type_t type;
        bool system;
    } cases[] = {
        {WM_KEYDOWN, KEYEVENT_RAWKEYDOWN, false}, {WM_SYSKEYDOWN, KEYEVENT_RAWKEYDOWN, true},
        {WM_KEYUP, KEYEVENT_KEYUP, false},         {WM_SYSKEYUP, KEYEVENT_KEYUP, true},
        {WM_CHAR, KEYEVENT_CHAR, false},           {WM_SYSCHAR, KEYEVENT_CHAR, true},
        {WM_DEADCHAR, KEYEVENT_CHAR, false},       {WM_UNICHAR, KEYEVENT_CHAR, false},
    };
    for (const auto& c : cases) {
        // The key code and lParam must pass through unchanged as windows_key_code and
        // native_key_code. character and focus_on_editable_field must stay 0.
        const CefKeyEvent event = KeyEventFor(c.message, 'Q', 0x00100001);
        EXPECT_EQ(c.type, event.type) << c.message;
        EXPECT_EQ(c.system, event.is_system_key != 0) << c.message;
        EXPECT_EQ('Q', event.windows_key_code);
        EXPECT_EQ(0x00100001, event.native_key_code);
        EXPECT_EQ(0, event.character);
        EXPECT_EQ(0, event.focus_on_editable_field);
    }
    // modifiers go through the same key-pad rule as KeyboardModifiers: an extended Return reports
    // key pad.
    EXPECT_EQ(static_cast<uint32_t>(EVENTFLAG_IS_KEY_PAD), KeyEventFor(WM_KEYDOWN, VK_RETURN, kExtended).modifiers);
}

TEST(WebViewInputTest, ShiftTurnsTheWheelSideways)
{
    // Both start at 1 so the test can see that WheelDeltas writes each of them.
    int dx = 1, dy = 1;
    {
        KeyState none({});
        // The wheel delta is the signed high word of wParam, so -120 is packed through WORD.
        // Without Shift it goes to dy and dx becomes 0.
        WheelDeltas(MAKEWPARAM(0, static_cast<WORD>(-120)), dx, dy);
        EXPECT_EQ(0, dx);
        EXPECT_EQ(-120, dy);
    }
    {
        KeyState shift({VK_SHIFT});
        // Shift is both in the message and held, so 240 goes to dx and dy becomes 0.
        WheelDeltas(MAKEWPARAM(MK_SHIFT, 240), dx, dy);
        EXPECT_EQ(240, dx);
        EXPECT_EQ(0, dy);
    }
}

}  // namespace
