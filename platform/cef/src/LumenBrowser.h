// One browser of the library: its CefBrowser, CefBrowserHost and (single, main) CefFrame, over a
// Lumenhost.exe whose events become the client's handler calls. UI thread only, apart from the
// channel's reading thread, which only wakes the UI thread.
#pragma once

#include <memory>
#include <string>

#include "cef/CefBrowser.h"
#include "cef/CefClient.h"
#include "cef/LumenProcess.h"

namespace cefimpl {

class LumenBrowser : public CefBrowser, public CefBrowserHost, public CefFrame, private lumen::LumenObserver {
public:
    LumenBrowser(CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo);
    ~LumenBrowser() override;

    // Takes the page process started ahead, or starts one; false when it cannot run.
    bool Start();
    // From CefDoMessageLoopWork: delivers the page process's news, then a requested close.
    void DoWork();
    // Ends the page process at shutdown, without the close handlers.
    void Shut();

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override;
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    bool IsPopup() override { return false; }
    bool IsLoading() override { return m_loading; }

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefWindowHandle GetWindowHandle() override { return m_parent; }
    void CloseBrowser(bool forceClose) override;
    void WasResized() override;
    void WasHidden(bool hidden) override;
    void Invalidate(PaintElementType type) override;
    void SendKeyEvent(const CefKeyEvent& event) override;
    void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount) override;
    void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
    void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;
    void SendFocusEvent(bool setFocus) override;
    void SendCaptureLostEvent() override;
    void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&, const CefPoint&) override
    {
    }

    // CefFrame
    void LoadURL(const CefString& url) override;
    void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
    void ViewSource() override {}
    CefString GetURL() override { return m_url; }
    bool IsMain() override { return true; }

    // The page process, for tests that end it.
    lumen::LumenProcess& Process() { return *m_process; }

private:
    // lumen::LumenObserver
    void OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>& dirty) override;
    void OnCursor(int shape) override;
    void OnTitle(const std::string& title) override;
    void OnLoadStart(const std::string& url) override;
    void OnLoadEnd(const std::string& url) override;
    void OnLoadError(const std::string& url, int code, const std::string& text) override;
    void OnProcessMessage(const std::string& name, const std::string& frameUrl, bool mainFrame,
                          const std::vector<std::string>& args) override;
    void OnGone() override;

    bool Usable() const { return !m_closing && !m_closed; }
    // A page process that ended is replaced before the next load.
    bool EnsureProcess();

    const int m_id;
    CefRefPtr<CefClient> m_client;
    HWND m_parent;
    int m_width;
    int m_height;
    std::unique_ptr<lumen::LumenProcess> m_process;
    CefString m_url;
    wchar_t m_highSurrogate = 0;
    bool m_loading = false;
    bool m_hidden = false;
    bool m_closing = false;
    bool m_force = false;
    bool m_closed = false;
    IMPLEMENT_REFCOUNTING(LumenBrowser);
};

}  // namespace cefimpl
