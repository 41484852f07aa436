// "cef": the control that shows the platform's pages. This is a stand-in with the control's public
// face only, so that the main window can be built and tested before the browser is wired in: it
// draws nothing and remembers what it was asked to do.
#pragma once

#include <string>
#include <vector>

#include <soui/SEvents.h>
#include <soui/SWindow.h>

// A process message of the page: its name and its arguments as text, in order.
class EventWebViewNotify : public soui::EventArgs {
public:
    enum { EventID = 10000900 };
    static const wchar_t* EventName() { return L"on_webview_notify"; }

    EventWebViewNotify(soui::SWindow* sender, const std::wstring& name, const std::vector<std::wstring>& args)
        : soui::EventArgs(sender, EventID), messageName(name), arguments(args)
    {
    }

    std::wstring messageName;
    std::vector<std::wstring> arguments;
};

class SCefWebView : public soui::SWindow {
    KIT_CLASS_NAME(SCefWebView, soui::SWindow, L"cef")
public:
    SCefWebView();
    ~SCefWebView() override;

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;

    // True when a browser exists afterwards.
    bool CreateBrowser();
    bool LoadURL(const std::wstring& url);
    void ExecuteJavaScript(const std::wstring& script);
    void CloseBrowser();

    // What the control was asked.
    const std::wstring& GetURL() const { return m_url; }
    int GetCreateCount() const { return m_createCount; }
    int GetLoadCount() const { return m_loadCount; }
    const std::vector<std::wstring>& GetScripts() const { return m_scripts; }
    bool HasBrowser() const { return m_hasBrowser; }

private:
    std::wstring m_url;
    std::vector<std::wstring> m_scripts;
    int m_createCount = 0;
    int m_loadCount = 0;
    bool m_hasBrowser = false;
};
