/*
 * Implements one browser over a Lumenhost page process. The client's input and navigation calls
 * become LumenProcess requests, and the process's events, delivered through LumenObserver, become
 * calls on the client's render, display, load, keyboard and life-span handlers. Those events
 * arrive when DoWork pumps the process from CefDoMessageLoopWork, which is also where a requested
 * close is carried out. Once closing begins, Usable is false and input and frames are dropped.
 * CreateBrowserSync builds the browser, gives it a page process, registers it with the context and
 * loads the first URL.
 */
#include "LumenBrowser.h"

#include "CefContext.h"
#include "cef/CefTask.h"

namespace cefimpl {

namespace {

// InterlockedIncrement makes the first id 1 and keeps ids distinct across threads.
LONG g_lastId = 0;

// The engine's pointer shapes, in its order.
HCURSOR CursorFor(int shape)
{
    // Indexed by the engine's shape number; a shape outside the table falls back to the arrow.
    static const LPCWSTR kCursors[] = {
        IDC_ARROW,    IDC_HAND,     IDC_IBEAM,    IDC_ARROW,    IDC_SIZENS,   IDC_SIZENS,   IDC_SIZEWE,
        IDC_SIZEWE,   IDC_SIZENESW, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENWSE, IDC_CROSS,    IDC_SIZEALL,
        IDC_WAIT,     IDC_HELP,     IDC_NO,       IDC_NO,       IDC_APPSTARTING,
    };
    const int count = static_cast<int>(sizeof kCursors / sizeof kCursors[0]);
    return LoadCursorW(nullptr, shape >= 0 && shape < count ? kCursors[shape] : IDC_ARROW);
}

// The engine's editing keys for the keys that type no character.
uint32_t EditingKey(int virtualKey)
{
    // Keys outside this list give 0, and SendKeyEvent sends nothing for 0.
    switch (virtualKey) {
    case VK_LEFT: return 28;
    case VK_RIGHT: return 29;
    case VK_UP: return 30;
    case VK_DOWN: return 31;
    case VK_DELETE: return 127;
    case VK_HOME: return 128;
    case VK_END: return 129;
    case VK_PRIOR: return 134;
    case VK_NEXT: return 135;
    default: return 0;
    }
}

// The left button and any other button map to 0.
int EngineButton(MouseButtonType type)
{
    switch (type) {
    case MBT_MIDDLE: return 1;
    case MBT_RIGHT: return 2;
    default: return 0;
    }
}

}  // namespace

// A width or height of zero or less becomes 1. The process object is made at once, unstarted, so
// m_process is never null even before Start.
LumenBrowser::LumenBrowser(CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo)
    : m_id(InterlockedIncrement(&g_lastId)),
      m_client(client),
      m_parent(windowInfo.parent_window),
      m_width(windowInfo.width > 0 ? windowInfo.width : 1),
      m_height(windowInfo.height > 0 ? windowInfo.height : 1),
      m_process(new lumen::LumenProcess(this))
{
    // Lets the channel's reading thread make the UI loop run, which then reaches DoWork.
    m_process->SetWakeup(&Wake);
}

LumenBrowser::~LumenBrowser()
{
    m_process->Stop(2000);
}

bool LumenBrowser::Start()
{
    // The spare started without this browser's size, so it takes this browser as observer and is
    // resized; the move frees the unstarted process made by the constructor.
    if (std::unique_ptr<lumen::LumenProcess> spare = TakeSparePageProcess()) {
        m_process = std::move(spare);
        m_process->SetObserver(this);
        m_process->Resize(m_width, m_height);
        return true;
    }
    return m_process->Start(SubprocessPath(), m_width, m_height);
}

bool LumenBrowser::EnsureProcess()
{
    if (m_process->Running())
        return true;
    // The ended process is stopped, then started again on the same object with the current size.
    m_process->Stop(0);
    return m_process->Start(SubprocessPath(), m_width, m_height);
}

CefRefPtr<CefFrame> LumenBrowser::GetMainFrame()
{
    return this;
}

void LumenBrowser::DoWork()
{
    CefRefPtr<LumenBrowser> self(this);  // a handler may drop the last other reference
    m_process->Pump();
    if (!m_closing || m_closed)
        return;
    CefRefPtr<CefLifeSpanHandler> lifeSpan = m_client ? m_client->GetLifeSpanHandler() : nullptr;
    // A DoClose that returns true keeps the browser unless the close was forced; resetting
    // m_closing makes it usable again and lets a later CloseBrowser ask again.
    if (lifeSpan && lifeSpan->DoClose(this) && !m_force) {
        m_closing = false;  // the client keeps it
        return;
    }
    // m_closed is set before the handlers so that a CloseBrowser from inside OnBeforeClose returns
    // at once; RemoveBrowser drops the context's reference, and self keeps the object alive until
    // this method returns.
    m_closed = true;
    m_process->Stop(2000);
    RemoveBrowser(this);
    if (lifeSpan)
        lifeSpan->OnBeforeClose(this);
}

void LumenBrowser::Shut()
{
    // Unlike DoWork, no handler hears of it, and the browser stays in the context's list.
    m_closed = true;
    m_process->Stop(2000);
}

void LumenBrowser::CloseBrowser(bool forceClose)
{
    if (m_closed)
        return;
    // Once any request forces the close, a later unforced request cannot undo that.
    m_force = m_force || forceClose;
    m_closing = true;
    // The close happens in DoWork on a later loop pass, never inside this call.
    Wake();
}

void LumenBrowser::WasResized()
{
    CefRefPtr<CefRenderHandler> render = m_client ? m_client->GetRenderHandler() : nullptr;
    CefRect view;
    // The new size comes from the render handler's view rect; a missing or empty rect leaves the
    // size as it was.
    if (!Usable() || !render || !render->GetViewRect(this, view) || view.width <= 0 || view.height <= 0)
        return;
    if (view.width == m_width && view.height == m_height)
        return;
    m_width = view.width;
    m_height = view.height;
    m_process->Resize(m_width, m_height);
}

void LumenBrowser::WasHidden(bool hidden)
{
    // Only a change from hidden to shown asks for a fresh frame, because OnFrame paints nothing
    // while the browser is hidden.
    const bool shown = m_hidden && !hidden;
    m_hidden = hidden;
    if (shown)
        Invalidate(PET_VIEW);
}

void LumenBrowser::Invalidate(PaintElementType type)
{
    if (Usable() && type == PET_VIEW)
        m_process->Invalidate();
}

void LumenBrowser::SendKeyEvent(const CefKeyEvent& sent)
{
    if (!Usable())
        return;
    // The handler sees a character event's character also when the sender gave only its code.
    CefKeyEvent event = sent;
    // For example, a char event with code 0x61 and character 0 gets 0x61 as both character and
    // unmodified_character.
    if (event.type == KEYEVENT_CHAR && event.character == 0) {
        event.character = static_cast<wchar_t>(event.windows_key_code);
        if (event.unmodified_character == 0)
            event.unmodified_character = event.character;
    }
    if (CefRefPtr<CefKeyboardHandler> keyboard = m_client ? m_client->GetKeyboardHandler() : nullptr) {
        bool shortcut = false;
        // A handler that returns true consumes the event; the shortcut flag is not read.
        if (keyboard->OnPreKeyEvent(this, event, nullptr, &shortcut))
            return;
    }
    if (event.type == KEYEVENT_RAWKEYDOWN || event.type == KEYEVENT_KEYDOWN) {
        // Key-downs send only the editing keys; typed characters come from the char events.
        if (const uint32_t key = EditingKey(event.windows_key_code))
            m_process->Key(key);
        return;
    }
    if (event.type != KEYEVENT_CHAR)
        return;
    // A surrogate pair arrives in two events.
    const wchar_t unit = event.character;
    if (unit >= 0xD800 && unit < 0xDC00) {
        m_highSurrogate = unit;
        return;
    }
    uint32_t character = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (!m_highSurrogate)
            return;
        // High 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low
        // surrogate with no high one before it is dropped.
        character = 0x10000 + ((static_cast<uint32_t>(m_highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
    }
    // Any completed character clears the pending high surrogate, so a high surrogate followed by a
    // plain character is lost.
    m_highSurrogate = 0;
    if (character)
        m_process->Key(character);
}

void LumenBrowser::SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount)
{
    // Across these senders the first argument is 0 for a move, 1 for a press, 2 for a release and
    // 3 for a leave.
    if (Usable())
        m_process->Mouse(mouseUp ? 2 : 1, EngineButton(type), event.x, event.y, clickCount,
                        static_cast<int>(event.modifiers));
}

void LumenBrowser::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave)
{
    if (Usable())
        m_process->Mouse(mouseLeave ? 3 : 0, 0, event.x, event.y, 0, static_cast<int>(event.modifiers));
}

void LumenBrowser::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY)
{
    if (Usable())
        m_process->Wheel(event.x, event.y, deltaX, deltaY);
}

void LumenBrowser::SendFocusEvent(bool setFocus)
{
    if (Usable())
        m_process->Focus(setFocus);
}

void LumenBrowser::SendCaptureLostEvent()
{
    // The page forgets a held button: the mouse has left it.
    if (Usable())
        m_process->Mouse(3, 0, 0, 0, 0, 0);
}

void LumenBrowser::LoadURL(const CefString& url)
{
    if (!Usable())
        return;
    if (!EnsureProcess()) {
        // Reported from the next work step, not from inside the caller's own handler.
        CefRefPtr<LumenBrowser> self(this);
        // The copied self keeps the browser alive until the task runs, and the task's check skips
        // the report if closing began in the meantime.
        CefPostTask(TID_UI, CefCreateClosureTask([self, url] {
            if (self->Usable())
                self->OnLoadError(url.ToString(), ERR_FAILED, "the page process could not start");
        }));
        return;
    }
    // The browser counts as loading from the request on, before the process reports the start.
    m_loading = true;
    m_process->Navigate(url.ToString());
}

void LumenBrowser::ExecuteJavaScript(const CefString& code, const CefString&, int)
{
    // A script for a process that is not running is dropped; unlike LoadURL, this starts no
    // process.
    if (Usable() && m_process->Running())
        m_process->ExecuteScript(code.ToString());
}

void LumenBrowser::OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>& dirty)
{
    CefRefPtr<CefRenderHandler> render = m_client ? m_client->GetRenderHandler() : nullptr;
    if (!render || m_hidden || !Usable())
        return;
    CefRenderHandler::RectList rects;
    rects.reserve(dirty.size());
    for (const RECT& r : dirty)
        rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    render->OnPaint(this, PET_VIEW, rects, pixels, width, height);
}

void LumenBrowser::OnCursor(int shape)
{
    if (CefRefPtr<CefRenderHandler> render = m_client ? m_client->GetRenderHandler() : nullptr)
        render->OnCursorChange(this, CursorFor(shape));
}

void LumenBrowser::OnTitle(const std::string& title)
{
    if (CefRefPtr<CefDisplayHandler> display = m_client ? m_client->GetDisplayHandler() : nullptr)
        display->OnTitleChange(this, title);
}

void LumenBrowser::OnLoadStart(const std::string& url)
{
    m_url = url;
    m_loading = true;
    if (CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr)
        load->OnLoadStart(this, this);
}

void LumenBrowser::OnLoadEnd(const std::string& url)
{
    m_url = url;
    m_loading = false;
    if (CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr)
        load->OnLoadEnd(this, this, 0);
}

void LumenBrowser::OnLoadError(const std::string& url, int code, const std::string& text)
{
    m_loading = false;
    if (CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr)
        load->OnLoadError(this, this, static_cast<ErrorCode>(code), text, url);
}

void LumenBrowser::OnProcessMessage(const std::string& name, const std::string& frameUrl, bool mainFrame,
                                    const std::vector<std::string>& args)
{
    if (!m_client)
        return;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->SetSourceUrl(frameUrl);
    message->SetSourceMainFrame(mainFrame);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    for (size_t i = 0; i < args.size(); ++i)
        list->SetString(i, args[i]);
    // The message is presented as coming from the renderer process.
    m_client->OnProcessMessageReceived(this, PID_RENDERER, message);
}

void LumenBrowser::OnGone()
{
    // A page process that crashed or was killed: the page is lost, which the client hears as a
    // failed load of the page it showed.
    if (Usable())
        OnLoadError(m_url.ToString(), ERR_FAILED, "the page process ended");
}

}  // namespace cefimpl

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings&, void*)
{
    // Only a windowless browser made on the UI thread after CefInitialize is created; any other
    // call gets null.
    if (!cefimpl::IsInitialised() || !CefCurrentlyOn(TID_UI) || !windowInfo.windowless_rendering_enabled)
        return nullptr;
    CefRefPtr<cefimpl::LumenBrowser> browser = new cefimpl::LumenBrowser(client, windowInfo);
    // A browser that cannot start is dropped, and its last reference goes when this function
    // returns.
    if (!browser->Start())
        return nullptr;
    // Registered before OnAfterCreated and the first load, so the loop pumps its events from then
    // on.
    cefimpl::AddBrowser(browser.get());
    if (CefRefPtr<CefLifeSpanHandler> lifeSpan = client ? client->GetLifeSpanHandler() : nullptr)
        lifeSpan->OnAfterCreated(browser.get());
    if (!url.empty())
        browser->LoadURL(url);
    return browser.get();
}
