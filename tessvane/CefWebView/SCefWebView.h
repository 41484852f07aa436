// SCefWebView ("cef"): the window kit's control that shows one windowless browser. It draws the
// browser's frames over a snapshot of what lies under it, passes the kit's mouse, wheel, key and
// focus messages on to the browser, and fires EventWebViewNotify for each message of the page.
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include <soui/SRenderTarget.h>
#include <soui/SWindow.h>

#include "BrowserHandler.h"
#include "EventWebViewNotify.h"

class SCefWebView : public soui::SWindow,
                    public BrowserHandler::OffScreenRender,
                    public BrowserHandler::MessageHandler {
    KIT_CLASS_NAME(SCefWebView, soui::SWindow, L"cef")
public:
    SCefWebView();
    ~SCefWebView() override;

    // True when a browser exists afterwards.
    bool CreateBrowser();
    // False without a client or without a main frame; true, loading nothing, before a browser
    // exists.
    bool LoadURL(const std::wstring& url);
    void ExecuteJavaScript(const std::wstring& script);
    void CloseBrowser();

    const std::wstring& GetUrl() const { return m_url; }
    CefRefPtr<BrowserHandler> GetClient() const { return m_client; }

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;

    // BrowserHandler::OffScreenRender
    bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX, int& screenY) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const CefRenderHandler::RectList& dirtyRects,
                 const void* buffer, int width, int height) override
    {
        OnBrowserPaint(browser, type, dirtyRects, buffer, width, height);
    }
    void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) override;

    // BrowserHandler::MessageHandler
    bool OnMessage(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                   CefRefPtr<CefProcessMessage> message) override;
    // Fires the same event, marked refused.
    void OnRefusedMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) override;

    void OnBrowserPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                        const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width, int height);

protected:
    BOOL ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CefRefPtr<CefBrowser> Browser() const { return m_client ? m_client->GetBrowser() : nullptr; }
    void OnSizeStep();
    void OnPaintStep(soui::SRenderTarget* target);
    void OnMouseMoveStep(LPARAM lParam, WPARAM wParam);
    void OnButtonStep(UINT message, WPARAM wParam, LPARAM lParam);
    void OnKeyStep(UINT message, WPARAM wParam, LPARAM lParam);
    void OnWheelStep(WPARAM wParam, LPARAM lParam);
    CefMouseEvent ViewEvent(LPARAM lParam) const;
    bool FireMessageEvent(CefRefPtr<CefProcessMessage> message, bool refused);

    CefRefPtr<BrowserHandler> m_client;
    std::wstring m_url;
    bool m_painting = false;
    bool m_mouseOutside = false;
    LPARAM m_lastMouse = 0;  // where the last move was, host co-ordinates
    bool m_closed = false;
    bool m_snapshotNeeded = true;
    std::unique_ptr<soui::SRenderTarget> m_background;  // what lies under the control
    std::unique_ptr<soui::SRenderTarget> m_image;       // the browser's last view frame
};
