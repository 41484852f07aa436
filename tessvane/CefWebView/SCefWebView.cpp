#include "SCefWebView.h"

#include "BrowserCount.h"

namespace {
int g_browserCount = 0;
}  // namespace

int GetBrowserCount() { return g_browserCount; }
void IncrementBrowserCount() { ++g_browserCount; }
void DecrementBrowserCount()
{
    if (g_browserCount > 0)
        --g_browserCount;
}

SCefWebView::SCefWebView()
{
    GetEventSet()->AddEvent(EventWebViewNotify::EventID, EventWebViewNotify::EventName());
}

SCefWebView::~SCefWebView()
{
    if (m_hasBrowser)
        CloseBrowser();
}

HRESULT SCefWebView::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (_wcsicmp(name.c_str(), L"url") == 0) {
        m_url = value;
        if (!loading)
            LoadURL(value);
        return S_OK;
    }
    return soui::SWindow::SetAttribute(name, value, loading);
}

bool SCefWebView::CreateBrowser()
{
    if (!m_hasBrowser) {
        m_hasBrowser = true;
        ++m_createCount;
        IncrementBrowserCount();
    }
    return true;
}

bool SCefWebView::LoadURL(const std::wstring& url)
{
    if (!m_hasBrowser)
        return true;
    m_url = url;
    ++m_loadCount;
    return true;
}

void SCefWebView::ExecuteJavaScript(const std::wstring& script)
{
    if (m_hasBrowser)
        m_scripts.push_back(script);
}

void SCefWebView::CloseBrowser()
{
    if (m_hasBrowser) {
        m_hasBrowser = false;
        DecrementBrowserCount();
    }
}
