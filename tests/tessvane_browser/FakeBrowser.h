// A browser that only records what its client does to it, for the browser client's tests.
#pragma once

#include <string>
#include <vector>

#include <cef/CefBrowser.h>
#include <cef/CefClient.h>

class FakeBrowser : public CefBrowser, public CefBrowserHost, public CefFrame {
public:
    FakeBrowser(int id, bool popup, HWND window = nullptr) : m_id(id), m_popup(popup), m_window(window) {}

    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return this; }
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    bool IsPopup() override { return m_popup; }
    bool IsLoading() override { return false; }

    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefWindowHandle GetWindowHandle() override { return m_window; }
    void CloseBrowser(bool force) override { closes.push_back(force); }
    void WasResized() override { ++resizes; }
    void WasHidden(bool) override {}
    void Invalidate(PaintElementType) override {}
    void SendKeyEvent(const CefKeyEvent&) override {}
    void SendMouseClickEvent(const CefMouseEvent&, MouseButtonType, bool, int) override {}
    void SendMouseMoveEvent(const CefMouseEvent&, bool) override {}
    void SendMouseWheelEvent(const CefMouseEvent&, int, int) override {}
    void SendFocusEvent(bool focus) override { focusEvents.push_back(focus); }
    void SendCaptureLostEvent() override {}
    void ShowDevTools(const CefWindowInfo& info, CefRefPtr<CefClient>, const CefBrowserSettings&,
                      const CefPoint&) override
    {
        devTools.push_back(info.window_name.ToWString());
    }

    void LoadURL(const CefString& url) override { loads.push_back(url.ToWString()); }
    void ExecuteJavaScript(const CefString& code, const CefString&, int) override { scripts.push_back(code.ToWString()); }
    void ViewSource() override { ++sourceViews; }
    CefString GetURL() override { return L""; }
    bool IsMain() override { return true; }

    std::vector<bool> closes;
    std::vector<bool> focusEvents;
    std::vector<std::wstring> devTools;
    std::vector<std::wstring> loads;
    std::vector<std::wstring> scripts;
    int resizes = 0;
    int sourceViews = 0;

private:
    int m_id;
    bool m_popup;
    HWND m_window;
    IMPLEMENT_REFCOUNTING(FakeBrowser);
};
