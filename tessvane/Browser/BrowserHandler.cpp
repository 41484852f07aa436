/*
 * Routes the browser library's callbacks for the label client's windowless browser. Render queries
 * and paints go to the OffScreenRender set on it, and page messages pass an origin check before
 * they reach the MessageHandler. Life-span callbacks track the main browser, the popups and the
 * process-wide browser count. The trusted origin is read from the settings at construction and
 * compared, after UrlOrigin normalises both sides, with each print message's source. Keys are held
 * back until a load has ended, and a failed load falls back to the program folder's error page
 * unless that page itself failed.
 */
#include "BrowserHandler.h"

#include <shlobj.h>

#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <cef/CefTask.h>

#include "BrowserCount.h"
#include "UrlOrigin.h"
#include "XLog.h"

namespace {

const wchar_t kDefaultPageServer[] = L"https://localhost";

// A missing settings object leaves settings null, and that, a failed read or an empty value all
// give the default.
std::wstring ConfiguredPageServer()
{
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    CComBSTR value;
    if (settings && SUCCEEDED(settings->GetString(L"ombi", L"page_server", &value)) && value.Length() > 0)
        return std::wstring(value, value.Length());
    return kDefaultPageServer;
}

// The match ignores case, so "printqrcode" is a print message too and gets the same origin check.
bool IsPrintMessage(const std::wstring& name)
{
    return _wcsicmp(name.c_str(), L"PrintQRCode") == 0 || _wcsicmp(name.c_str(), L"RefreshPrintQRCode") == 0;
}

}  // namespace

// The origin is normalised once here, so later checks compare two UrlOrigin results; an unparsable
// setting leaves it empty, and MayDeliver then refuses every print message.
BrowserHandler::BrowserHandler() : m_trustedOrigin(UrlOrigin(ConfiguredPageServer())) {}

BrowserHandler::~BrowserHandler() = default;

void BrowserHandler::SetTrustedOrigin(const std::wstring& url)
{
    m_trustedOrigin = UrlOrigin(url);
}

// The browser is windowless, so only the rectangle's width and height are used and the view sits
// at 0,0; it starts on an empty address with this handler as its client, so every callback below
// applies to it.
bool BrowserHandler::CreateBrowser(HWND parent, int left, int top, int right, int bottom)
{
    CefWindowInfo info;
    info.SetAsWindowless(parent, true);
    info.x = 0;
    info.y = 0;
    info.width = right - left;
    info.height = bottom - top;
    info.style = 0;
    m_browser = CefBrowserHost::CreateBrowserSync(info, this, CefString(), CefBrowserSettings(), nullptr);
    return m_browser != nullptr;
}

void BrowserHandler::CloseAllBrowsers(bool force)
{
    // From another thread the call is posted again to the UI thread; self holds a reference, so
    // the handler stays alive until the task runs.
    if (!CefCurrentlyOn(TID_UI)) {
        CefRefPtr<BrowserHandler> self(this);
        CefPostTask(TID_UI, CefCreateClosureTask([self, force] { self->CloseAllBrowsers(force); }));
        return;
    }
    // A copy: closing may report back into the list.
    const std::list<CefRefPtr<CefBrowser>> popups = m_popups;
    for (const auto& popup : popups)
        popup->GetHost()->CloseBrowser(force);
    // The main browser closes last; m_browser is cleared only once OnBeforeClose reports it
    // closed.
    if (m_browser)
        m_browser->GetHost()->CloseBrowser(force);
}

void BrowserHandler::CloseMainBrowser()
{
    if (m_browser)
        m_browser->GetHost()->CloseBrowser(true);
}

void BrowserHandler::ShowDevTools()
{
    if (!m_browser)
        return;
    CefWindowInfo info;
    // DevTools opens in its own top-level popup, owned by the main browser's window handle and
    // placed and sized by the system through CW_USEDEFAULT, with this handler as its client.
    info.SetAsPopup(m_browser->GetHost()->GetWindowHandle(), L"DevTools");
    info.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    info.x = info.y = info.width = info.height = CW_USEDEFAULT;
    m_browser->GetHost()->ShowDevTools(info, this, CefBrowserSettings(), CefPoint(0, 0));
}

std::string BrowserHandler::GetDownloadPath(const std::string& suggestedName)
{
    wchar_t folder[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the documents folder when it is missing; a failure gives an empty
    // path.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::string();
    // The folder is converted to UTF-8 through CefString and suggestedName is appended as given,
    // e.g. "D:\Docs" and "label.pdf" give "D:\Docs\label.pdf".
    return CefString(std::wstring(folder) + L"\\").ToString() + suggestedName;
}

bool BrowserHandler::MayDeliver(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) const
{
    const std::wstring name = message->GetName().ToWString();
    if (!IsPrintMessage(name))
        return true;
    const std::wstring source = message->GetSourceUrl().ToWString();
    // A popup, or any browser other than the main one, never qualifies, even when it shows the
    // trusted page.
    const bool fromMainBrowser = m_browser && browser && m_browser->IsSame(browser) && !browser->IsPopup();
    const std::wstring origin = UrlOrigin(source);
    if (fromMainBrowser && message->IsSourceMainFrame() && !origin.empty() && origin == m_trustedOrigin)
        return true;
    XLog(64, L"拒绝来自%s的消息%s", UrlWithoutQuery(source).c_str(), name.c_str());
    return false;
}

bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                              CefRefPtr<CefProcessMessage> message)
{
    // Returning true marks the message as handled, so the library does not pass it on. A null
    // message, a refused one and any message without a handler all end this way.
    if (!message)
        return true;
    if (!MayDeliver(browser, message)) {
        // Refused messages reach the handler only through OnRefusedMessage, never through
        // OnMessage.
        if (m_messageHandler)
            m_messageHandler->OnRefusedMessage(browser, message);
        return true;
    }
    if (!m_messageHandler)
        return true;
    return m_messageHandler->OnMessage(browser, sourceProcess, message);
}

// Each render operation from here on goes to m_render when one is set. Without it the queries
// answer false and the notifications are dropped, so nothing is drawn before SetOffScreenRender.
bool BrowserHandler::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect)
{
    return m_render && m_render->GetRootScreenRect(browser, rect);
}

bool BrowserHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect)
{
    return m_render && m_render->GetViewRect(browser, rect);
}

bool BrowserHandler::GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX, int& screenY)
{
    return m_render && m_render->GetScreenPoint(browser, viewX, viewY, screenX, screenY);
}

bool BrowserHandler::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info)
{
    return m_render && m_render->GetScreenInfo(browser, info);
}

void BrowserHandler::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show)
{
    if (m_render)
        m_render->OnPopupShow(browser, show);
}

void BrowserHandler::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect)
{
    if (m_render)
        m_render->OnPopupSize(browser, rect);
}

void BrowserHandler::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
                             const void* buffer, int width, int height)
{
    if (m_render)
        m_render->OnPaint(browser, type, dirtyRects, buffer, width, height);
}

void BrowserHandler::OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor)
{
    if (m_render)
        m_render->OnCursorChange(browser, cursor);
}

bool BrowserHandler::StartDragging(CefRefPtr<CefBrowser> browser, int x, int y)
{
    return m_render && m_render->StartDragging(browser, x, y);
}

void BrowserHandler::UpdateDragCursor(CefRefPtr<CefBrowser> browser, int operation)
{
    if (m_render)
        m_render->UpdateDragCursor(browser, operation);
}

void BrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefMenuModel> model)
{
    // An emptied model means no context menu appears on any page.
    if (model)
        model->Clear();
}

void BrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                      const CefString& suggestedName, CefRefPtr<CefBeforeDownloadCallback> callback)
{
    // The second argument asks the library to show its save dialog, starting at the documents
    // path.
    if (callback)
        callback->Continue(GetDownloadPath(suggestedName.ToString()), true);
}

void BrowserHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                       CefRefPtr<CefDownloadItemCallback>)
{
    // A popup closes as soon as its download completes or is canceled; a download in the main
    // browser leaves that browser open.
    if (item && (item->IsComplete() || item->IsCanceled()) && browser && browser->IsPopup())
        browser->GetHost()->CloseBrowser(true);
}

bool BrowserHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle,
                                   bool*)
{
    // Until the first load has ended, every key is reported as handled, so the page gets none.
    if (!m_pageLoaded)
        return true;
    // Escape (character 27) is posted as WM_KEYDOWN to the parent of the browser's window and goes
    // no further.
    if (event.character == 27) {
        HWND window = browser ? browser->GetHost()->GetWindowHandle() : nullptr;
        PostMessageW(GetParent(window), WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    }
    // GetKeyState is negative while Shift is held. Shift with '{' opens DevTools and Shift with
    // 'z' shows the main frame's source, and both keys still reach the page through the false
    // below.
    if (GetKeyState(VK_SHIFT) < 0) {
        if (event.character == L'{')
            ShowDevTools();
        else if (event.character == L'z' && m_browser)
            m_browser->GetMainFrame()->ViewSource();
    }
    return false;
}

void BrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    // Popups are kept for CloseAllBrowsers and given focus; the main browser is held through
    // m_browser from CreateBrowser instead.
    if (browser->IsPopup()) {
        m_popups.push_back(browser);
        browser->GetHost()->SendFocusEvent(true);
    }
    // Every browser this handler hears of is counted, and OnBeforeClose takes it off again.
    ++g_browserCount;
}

void BrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    // The match is by identifier. Once m_browser is cleared, CloseMainBrowser and ShowDevTools do
    // nothing, and MayDeliver refuses print messages.
    if (m_browser && m_browser->GetIdentifier() == browser->GetIdentifier()) {
        m_browser = nullptr;
        OutputDebugStringW(L"main browser closed");
    }
    if (browser->IsPopup()) {
        for (auto it = m_popups.begin(); it != m_popups.end(); ++it)
            if ((*it)->IsSame(browser)) {
                m_popups.erase(it);
                break;
            }
    }
    // At zero only a debug line is written.
    if (--g_browserCount == 0)
        OutputDebugStringW(L"quit message loop");
}

void BrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)
{
    // Any frame's load end sets the flag and nothing here clears it, so keys flow from the first
    // finished load on.
    m_pageLoaded = true;
}

void BrowserHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                 const CefString& errorText, const CefString& failedUrl)
{
    const std::wstring failed = failedUrl.ToWString();
    XLog(64, L"加载url失败：%s 错误信息：%s", UrlWithoutQuery(failed).c_str(), errorText.c_str());
    // A load given up for a newer one leaves the newer one alone, and an error page that fails
    // is not tried again and again.
    if (errorCode == ERR_ABORTED || IsErrorPageUrl(failed) || !frame)
        return;
    CComBSTR folder;
    if (FAILED(QuarneBase::GetAppDir(&folder)))
        return;
    // The zero-filled buffer and a count one short of its size keep the text terminated even when
    // _snwprintf truncates.
    wchar_t page[MAX_PATH * 2 + 32] = {};
    _snwprintf(page, sizeof page / sizeof page[0] - 1, L"file:///%s%s", static_cast<const wchar_t*>(folder),
               L"html/404.html");
    frame->LoadURL(page);
}
