#pragma once

#include <windows.h>

namespace atl {

// A window handle with the calls made on it. It does not own the window.
class CWindow {
public:
    CWindow(HWND window = nullptr) noexcept : m_hWnd(window) {}

    operator HWND() const noexcept { return m_hWnd; }

    BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }

    // WM_TIMER every elapse milliseconds, on the window's thread.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) const noexcept { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) const noexcept { return ::KillTimer(m_hWnd, id); }

    // Only the window's own thread can destroy it.
    BOOL DestroyWindow() noexcept
    {
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    HWND m_hWnd;
};

}  // namespace atl
