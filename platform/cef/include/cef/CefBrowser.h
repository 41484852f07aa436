// A browser: one page view drawn off-screen by its own Lumenhost.exe. CefBrowserHost takes the
// program's input and size for it; CefFrame is its page. All of them are used on the UI thread.
#pragma once

#include <windows.h>

#include "cef/CefBase.h"
#include "cef/CefString.h"
#include "cef/CefTypes.h"
#include "cef/CefValues.h"

class CefBrowserHost;
class CefClient;
class CefFrame;

struct CefWindowInfo {
    CefWindowHandle parent_window = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    CefString window_name;
    int windowless_rendering_enabled = 0;
    int transparent_painting_enabled = 0;

    // Drawn through the client's render handler instead of a window of its own.
    void SetAsWindowless(CefWindowHandle parent, bool transparent)
    {
        windowless_rendering_enabled = 1;
        parent_window = parent;
        transparent_painting_enabled = transparent ? 1 : 0;
    }
    void SetAsPopup(CefWindowHandle parent, const CefString& name)
    {
        parent_window = parent;
        window_name = name;
    }
};

struct CefBrowserSettings {
    int javascript = 0;  // 0: the default (on)
};

class CefBrowser : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsPopup() = 0;
    virtual bool IsLoading() = 0;
};

class CefFrame : public virtual CefBaseRefCounted {
public:
    virtual void LoadURL(const CefString& url) = 0;
    virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) = 0;
    // Shows the page's source; this engine keeps none, so it does nothing.
    virtual void ViewSource() = 0;
    // The address of the page shown or being loaded.
    virtual CefString GetURL() = 0;
    virtual bool IsMain() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
public:
    // Starts the browser's page process and, with a URL, its first load; OnAfterCreated has run
    // when it returns. Null before CefInitialize, without a windowless window, or when the page
    // process cannot start.
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                   const CefString& url, const CefBrowserSettings& settings,
                                                   void* requestContext);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // The window the browser was created in.
    virtual CefWindowHandle GetWindowHandle() = 0;
    // Closes the browser from the next CefDoMessageLoopWork: DoClose, its page process ends,
    // OnBeforeClose.
    virtual void CloseBrowser(bool forceClose) = 0;
    // The view's size is asked again through the render handler's GetViewRect.
    virtual void WasResized() = 0;
    // No frames are painted while hidden; showing it again repaints the view.
    virtual void WasHidden(bool hidden) = 0;
    // The whole element is painted again (a PET_VIEW OnPaint follows).
    virtual void Invalidate(PaintElementType type) = 0;
    virtual void SendKeyEvent(const CefKeyEvent& event) = 0;
    virtual void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                                     int clickCount) = 0;
    virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) = 0;
    virtual void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) = 0;
    virtual void SendFocusEvent(bool setFocus) = 0;
    virtual void SendCaptureLostEvent() = 0;
    // Developer tools: this engine has none, so it does nothing.
    virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefBrowserSettings& settings, const CefPoint& inspectElementAt) = 0;
};
