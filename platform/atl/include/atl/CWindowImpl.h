#pragma once

#include <windows.h>

#include "CComModule.h"
#include "CMessageMap.h"
#include "CWindow.h"

namespace atl {

// A window whose messages go to T's message map (ProcessWindowMessage). Each T has its own
// window class with a generated name: redrawn on horizontal and vertical resizing, double
// clicks, arrow cursor, window-colour background.
//
// Messages reach the map from the first one the window receives until WM_NCDESTROY; then
// m_hWnd is cleared and OnFinalMessage is called (it may delete the object). An object
// destroyed before its window cuts the window loose and destroys it (which only works on the
// window's thread; elsewhere the window is left to the default window procedure).
template <class T, class TBase = CWindow>
class CWindowImpl : public TBase, public CMessageMap {
public:
    CWindowImpl() = default;
    CWindowImpl(const CWindowImpl&) = delete;
    CWindowImpl& operator=(const CWindowImpl&) = delete;

    virtual ~CWindowImpl()
    {
        if (!m_attachedWindow)
            return;
        HWND window = m_attachedWindow;
        m_attachedWindow = nullptr;
        this->m_hWnd = nullptr;
        SetWindowLongPtrW(window, 0, 0);
        ::DestroyWindow(window);
    }

    // A NULL rect gives the default position and size. NULL when the window could not be made.
    HWND Create(HWND parent, const RECT* rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
                DWORD exStyle = 0, HMENU menuOrId = nullptr, LPVOID createParam = nullptr)
    {
        if (m_attachedWindow)
            return nullptr;
        const ATOM windowClass = RegisterWindowClass();
        if (!windowClass)
            return nullptr;
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
        if (rect) {
            x = rect->left;
            y = rect->top;
            width = rect->right - rect->left;
            height = rect->bottom - rect->top;
        }
        CreatingWindow() = this;
        HWND window = CreateWindowExW(exStyle, MAKEINTATOM(windowClass), windowName, style, x, y, width, height,
                                      parent, menuOrId, CComModule::Instance().GetModuleInstance(), createParam);
        CreatingWindow() = nullptr;
        return window;
    }

    virtual WNDPROC GetWindowProc() { return WindowProc; }
    virtual void OnFinalMessage(HWND) {}

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return ::DefWindowProcW(this->m_hWnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        CWindowImpl* self = reinterpret_cast<CWindowImpl*>(GetWindowLongPtrW(window, 0));
        if (!self)
            return ::DefWindowProcW(window, message, wParam, lParam);
        LRESULT result = 0;
        // The map may destroy the window and, through OnFinalMessage, the object: after this
        // call only the handle is used, except for the window's very last message.
        const BOOL handled = self->ProcessWindowMessage(window, message, wParam, lParam, result, 0);
        if (!handled)
            result = ::DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, 0, 0);
            self->m_attachedWindow = nullptr;
            self->m_hWnd = nullptr;
            self->OnFinalMessage(window);
        }
        return result;
    }

private:
    // The window whose messages reach this object. Kept apart from m_hWnd, which the object's
    // own handlers may clear while the window still exists.
    HWND m_attachedWindow = nullptr;

    // The object whose Create call is running on this thread: the window's first message
    // (which comes before WM_NCCREATE) attaches the window to it.
    static CWindowImpl*& CreatingWindow()
    {
        static thread_local CWindowImpl* creating = nullptr;
        return creating;
    }

    static LRESULT CALLBACK StartWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        CWindowImpl* self = CreatingWindow();
        if (!self)
            return ::DefWindowProcW(window, message, wParam, lParam);
        CreatingWindow() = nullptr;
        self->m_hWnd = window;
        self->m_attachedWindow = window;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(self));
        const WNDPROC procedure = self->GetWindowProc();
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        return procedure(window, message, wParam, lParam);
    }

    static ATOM RegisterWindowClass()
    {
        static const ATOM registered = [] {
            static wchar_t name[64];
            _snwprintf(name, 63, L"OmbiWindow:%p", reinterpret_cast<void*>(&StartWindowProc));
            WNDCLASSEXW windowClass = {};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
            windowClass.lpfnWndProc = StartWindowProc;
            windowClass.cbWndExtra = sizeof(LONG_PTR);
            windowClass.hInstance = CComModule::Instance().GetModuleInstance();
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            windowClass.lpszClassName = name;
            return RegisterClassExW(&windowClass);
        }();
        return registered;
    }
};

}  // namespace atl
