// Plain values of the browser library: geometry, thread and process ids, input events and their
// flags, paint targets and error codes.
#pragma once

#include <windows.h>

#include <cstdint>

// Plain Win32 types, so these values pass straight to Windows calls.
typedef HWND CefWindowHandle;
typedef HCURSOR CefCursorHandle;
typedef MSG* CefEventHandle;

struct CefRect {
    int x = 0, y = 0, width = 0, height = 0;
    CefRect() = default;
    CefRect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    void Set(int x_, int y_, int w, int h) { x = x_, y = y_, width = w, height = h; }
};

struct CefPoint {
    int x = 0, y = 0;
    CefPoint() = default;
    CefPoint(int x_, int y_) : x(x_), y(y_) {}
};

struct CefScreenInfo {
    // Defaults describe a scale of 1 at 32 bits; both rectangles stay empty unless filled.
    float device_scale_factor = 1.0f;
    int depth = 32;
    CefRect rect;
    CefRect available_rect;
};

enum CefThreadId { TID_UI, TID_IO };
enum CefProcessId { PID_BROWSER, PID_RENDERER };

// What a paint is for: the page's view, or a drop-down list drawn over it.
enum PaintElementType { PET_VIEW, PET_POPUP };

enum cef_mouse_button_type_t { MBT_LEFT, MBT_MIDDLE, MBT_RIGHT };
typedef cef_mouse_button_type_t MouseButtonType;

// KEYEVENT_RAWKEYDOWN comes first, so a default-built CefKeyEvent is a raw key-down.
enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

// Each flag is a single bit, so the modifier fields combine them with OR: Shift plus Control gives
// 2 | 4 = 6.
enum cef_event_flags_t : uint32_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
};

struct CefMouseEvent {
    int x = 0;
    int y = 0;
    // A combination of cef_event_flags_t bits.
    uint32_t modifiers = 0;
};

struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    // An int used as a flag: 0 is false and any other value true; focus_on_editable_field works
    // the same way.
    int is_system_key = 0;
    wchar_t character = 0;
    wchar_t unmodified_character = 0;
    int focus_on_editable_field = 0;
};

// Load error codes (negative; 0 is none).
enum cef_errorcode_t {
    // ERR_NONE is the only non-negative code.
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_CONNECTION_FAILED = -104,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_INVALID_URL = -300,
    ERR_UNSAFE_REDIRECT = -302,
};
typedef cef_errorcode_t ErrorCode;

// VTYPE_INVALID is 0, so a zero-initialised type reads as invalid, while CefListValue entries
// start as VTYPE_NULL.
enum cef_value_type_t { VTYPE_INVALID, VTYPE_NULL, VTYPE_BOOL, VTYPE_INT, VTYPE_DOUBLE, VTYPE_STRING };
typedef cef_value_type_t CefValueType;
