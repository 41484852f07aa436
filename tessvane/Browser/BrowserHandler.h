// BrowserHandler: the label client's browser client. It makes the main browser, keeps its popups,
// hands the render operations to the control that draws the browser (OffScreenRender) and the
// page's messages to the control that reports them (MessageHandler), shows the program folder's
// error page for a failed load and keeps keys from the page until it has loaded. UI thread only.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include <cef/CefClient.h>

class BrowserHandler : public CefClient,
                       public CefRenderHandler,
                       public CefContextMenuHandler,
                       public CefDisplayHandler,
                       public CefDownloadHandler,
                       public CefDragHandler,
                       public CefKeyboardHandler,
                       public CefLifeSpanHandler,
                       public CefLoadHandler {
public:
    // What draws the browser: the render handler's operations, answered false or ignored here.
    class OffScreenRender {
    public:
        virtual ~OffScreenRender() = default;
        virtual bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) { return false; }
        virtual bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) { return false; }
        virtual bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX, int& screenY)
        {
            return false;
        }
        virtual bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) { return false; }
        virtual void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {}
        virtual void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {}
        virtual void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                             const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width, int height)
        {
        }
        virtual void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) {}
        virtual bool StartDragging(CefRefPtr<CefBrowser> browser, int x, int y) { return false; }
        virtual void UpdateDragCursor(CefRefPtr<CefBrowser> browser, int operation) {}
        virtual void OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser) {}
    };

    // What hears the page's messages.
    class MessageHandler {
    public:
        virtual ~MessageHandler() = default;
        virtual bool OnMessage(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                               CefRefPtr<CefProcessMessage> message) = 0;
        // A print message from a page that may not send it; it is not delivered.
        virtual void OnRefusedMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {}
    };

    BrowserHandler();
    ~BrowserHandler() override;

    // A windowless main browser the size of the rectangle in parent; true when one exists after.
    bool CreateBrowser(HWND parent, int left, int top, int right, int bottom);
    CefRefPtr<CefBrowser> GetBrowser() const { return m_browser; }
    // Closes the popups, then the main browser; posted to the UI thread from elsewhere.
    void CloseAllBrowsers(bool force);
    void CloseMainBrowser();
    void ShowDevTools();
    // The documents folder (created when missing) + "\" + name, UTF-8; empty without one.
    std::string GetDownloadPath(const std::string& suggestedName);

    void SetOffScreenRender(OffScreenRender* render) { m_render = render; }
    void SetMessageHandler(MessageHandler* handler) { m_messageHandler = handler; }
    bool IsPageLoaded() const { return m_pageLoaded; }
    const std::list<CefRefPtr<CefBrowser>>& GetPopups() const { return m_popups; }

    // The origin ("scheme://host:port") whose main frame may send "PrintQRCode" and
    // "RefreshPrintQRCode"; by default the page server of the settings (section "ombi", key
    // "page_server", default "https://localhost").
    void SetTrustedOrigin(const std::wstring& url);
    const std::wstring& GetTrustedOrigin() const { return m_trustedOrigin; }

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    // CefRenderHandler
    bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX, int& screenY) override;
    bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) override;
    void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
    void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects, const void* buffer,
                 int width, int height) override;
    void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) override;
    bool StartDragging(CefRefPtr<CefBrowser> browser, int x, int y) override;
    void UpdateDragCursor(CefRefPtr<CefBrowser> browser, int operation) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefMenuModel> model) override;
    // CefDisplayHandler
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override {}
    // CefDownloadHandler
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                          const CefString& suggestedName, CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;
    // CefKeyboardHandler
    bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle osEvent,
                       bool* isKeyboardShortcut) override;
    // CefLifeSpanHandler
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override { return false; }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    // CefLoadHandler
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override {}
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

private:
    // Whether a message may reach the message handler: the print messages only from the main
    // browser's page itself (not a frame inside it) on the trusted origin.
    bool MayDeliver(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) const;

    CefRefPtr<CefBrowser> m_browser;
    std::list<CefRefPtr<CefBrowser>> m_popups;
    OffScreenRender* m_render = nullptr;
    MessageHandler* m_messageHandler = nullptr;
    bool m_pageLoaded = false;
    std::wstring m_trustedOrigin;
    IMPLEMENT_REFCOUNTING(BrowserHandler);
};
