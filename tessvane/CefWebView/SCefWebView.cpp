/*
 * Hosts a windowless browser inside a kit control. The BrowserHandler client creates the browser
 * against the host window, then calls back into this control through the OffScreenRender and
 * MessageHandler interfaces; CreateBrowser attaches them, and CloseBrowser or the destructor
 * detach them. ProcessSwndMessage receives the kit's messages and forwards size, paint, focus,
 * capture, mouse, wheel and key input to the browser host through the Step helpers, which build
 * their events with WebViewInput. Painting has two paths: OnPaintStep snapshots what lies under
 * the control into m_background and asks the browser to repaint, while OnBrowserPaint copies each
 * view frame into m_image and, outside a kit paint, draws background and frame straight into the
 * container. Page messages become EventWebViewNotify events.
 */
#include "SCefWebView.h"

#include <windowsx.h>

#include <cstring>

#include "WebViewInput.h"

// The client exists from construction, so the other methods only test m_client and never create
// it. Registering the event id and name here gives FireMessageEvent a declared event to fire.
SCefWebView::SCefWebView() : m_client(new BrowserHandler)
{
    GetEventSet()->AddEvent(EventWebViewNotify::EventID, EventWebViewNotify::GetEventName());
}

SCefWebView::~SCefWebView()
{
    // The client may outlive the control while its browsers close.
    if (m_client) {
        // Detaching both handlers stops a late frame, cursor change or page message from calling
        // into a control that no longer exists.
        m_client->SetOffScreenRender(nullptr);
        m_client->SetMessageHandler(nullptr);
    }
}

// Only the url attribute is handled here, matched without regard to case; every other name goes to
// SWindow. While the layout is loading, the URL is only stored and WM_CREATE creates the browser
// for it; a later change is loaded at once.
HRESULT SCefWebView::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (_wcsicmp(name.c_str(), L"url") != 0)
        return SWindow::SetAttribute(name, value, loading);
    m_url = value;
    if (!loading)
        LoadURL(value);
    return S_OK;
}

// Calling this again while a browser exists returns true at once. The browser is created against
// the host window with the control's window rect. The render and message handlers are attached
// only when creation succeeds, so a failed attempt leaves the client unattached.
bool SCefWebView::CreateBrowser()
{
    if (!m_client)
        return false;
    if (m_client->GetBrowser())
        return true;
    soui::ISwndContainer* container = GetContainer();
    const RECT rect = GetWindowRect();
    if (!container || !m_client->CreateBrowser(container->GetHostHwnd(), rect.left, rect.top, rect.right, rect.bottom))
        return false;
    m_client->SetOffScreenRender(this);
    m_client->SetMessageHandler(this);
    return true;
}

// When the browser does not exist yet, nothing is loaded and m_url keeps its old value.
bool SCefWebView::LoadURL(const std::wstring& url)
{
    if (!m_client)
        return false;
    CefRefPtr<CefBrowser> browser = Browser();
    if (!browser)
        return true;
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!frame)
        return false;
    // m_url changes only once a main frame is there to take the load.
    m_url = url;
    frame->LoadURL(url);
    return true;
}

void SCefWebView::ExecuteJavaScript(const std::wstring& script)
{
    CefRefPtr<CefBrowser> browser = Browser();
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (frame)
        frame->ExecuteJavaScript(script, L"", 0);
}

// Closes every browser of the client with force set to true and detaches both handlers. m_closed
// then stops OnBrowserPaint from drawing into the container, although a frame arriving later is
// still copied into m_image.
void SCefWebView::CloseBrowser()
{
    if (m_client) {
        m_client->CloseAllBrowsers(true);
        m_client->SetOffScreenRender(nullptr);
        m_client->SetMessageHandler(nullptr);
    }
    m_closed = true;
    m_image.reset();
}

// result starts at 0 and is reset after each base call, so a consumed message answers 0. Only
// WM_DESTROY and the final fall-through keep SWindow's answer. The browser is looked up once
// before the switch, so a browser created by WM_CREATE is not seen within that same call.
BOOL SCefWebView::ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    CefRefPtr<CefBrowser> browser = Browser();
    switch (message) {
    // The base runs first, so the control has a container and a rect before a browser is created.
    // A browser is created only when a url attribute was given.
    case WM_CREATE:
        SWindow::ProcessSwndMessage(message, wParam, lParam, result);
        if (!m_url.empty())
            CreateBrowser();
        result = 0;
        return TRUE;
    case WM_DESTROY:
        OutputDebugStringW(L"webview destroy");
        if (m_client)
            CloseBrowser();
        return SWindow::ProcessSwndMessage(message, wParam, lParam, result);
    case WM_SIZE:
        OutputDebugStringW(L"webview resized");
        SWindow::ProcessSwndMessage(message, wParam, lParam, result);
        OnSizeStep();
        result = 0;
        return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (browser)
            browser->GetHost()->SendFocusEvent(message == WM_SETFOCUS);
        return TRUE;
    case WM_PAINT:
        // For WM_PAINT the kit passes its render target in wParam.
        OnPaintStep(reinterpret_cast<soui::SRenderTarget*>(wParam));
        return TRUE;
    case WM_SHOWWINDOW:
        SWindow::ProcessSwndMessage(message, wParam, lParam, result);
        if (browser)
            browser->GetHost()->WasHidden(!wParam);
        result = 0;
        return TRUE;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        if (browser)
            browser->GetHost()->SendCaptureLostEvent();
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMoveStep(lParam, wParam);
        return TRUE;
    case WM_MOUSELEAVE:
        // The kit tells of the mouse leaving by this message rather than by a move outside; while
        // the control holds the capture its moves keep coming.
        SWindow::ProcessSwndMessage(message, wParam, lParam, result);
        // While this control holds the capture, as in a drag that started inside, the leave is
        // ignored. Otherwise the browser gets a move at the last stored point, flagged as leave,
        // with modifiers built from a wParam of 0, so no buttons are reported.
        if (browser && !(GetContainer() && GetContainer()->GetCapture() == this)) {
            m_mouseOutside = true;
            CefMouseEvent event = ViewEvent(m_lastMouse);
            event.modifiers = MouseModifiers(0);
            browser->GetHost()->SendMouseMoveEvent(event, true);
        }
        result = 0;
        return TRUE;
    case WM_SETCURSOR:
        // Handled without a cursor of its own: the browser's cursor stays.
        result = TRUE;
        return TRUE;
    case WM_MOUSEWHEEL:
        OnWheelStep(wParam, lParam);
        return TRUE;
    default:
        break;
    }
    // This range is the nine left, right and middle button messages; WM_MOUSEWHEEL comes after it
    // and was handled above.
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
        OnButtonStep(message, wParam, lParam);
        return TRUE;
    }
    // This range runs from WM_KEYDOWN through WM_UNICHAR, with the dead-character and system
    // variants. Each message becomes a key event, and anything other than a key down or up is sent
    // as a char event.
    if (message >= WM_KEYDOWN && message <= WM_UNICHAR) {
        OnKeyStep(message, wParam, lParam);
        return TRUE;
    }
    return SWindow::ProcessSwndMessage(message, wParam, lParam, result);
}

// m_background follows the control's size, and a zero or negative size leaves it unchanged. A new
// snapshot is marked due because what lies under the control changes with its rect. The browser is
// told to resize only when the last frame's size differs: a move that keeps a 300x200 control with
// a 300x200 frame skips WasResized.
void SCefWebView::OnSizeStep()
{
    const RECT rect = GetWindowRect();
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width > 0 && height > 0) {
        if (!m_background)
            m_background = std::make_unique<soui::SRenderTarget>(width, height);
        else
            m_background->Resize(width, height);
    }
    m_snapshotNeeded = true;
    if (m_image && m_image->Width() == width && m_image->Height() == height)
        return;
    if (CefRefPtr<CefBrowser> browser = Browser())
        browser->GetHost()->WasResized();
}

// The order matters. The snapshot is taken from the target before SWindow paints, so m_background
// holds what the parent drew under the control and not the control's own output. m_painting marks
// the Invalidate call: a frame that arrives during it only updates m_image, and the last block
// here draws it inside the kit's paint.
void SCefWebView::OnPaintStep(soui::SRenderTarget* target)
{
    if (!target)
        return;
    const RECT rect = GetWindowRect();
    if (m_snapshotNeeded && m_background) {
        HDC source = target->GetDC();
        HDC cache = m_background->GetDC();
        // Copies the control's rect on the target to the cache's origin, using the cache's size.
        BitBlt(cache, 0, 0, m_background->Width(), m_background->Height(), source, rect.left, rect.top, SRCCOPY);
        m_background->ReleaseDC(cache);
        target->ReleaseDC(source);
        m_snapshotNeeded = false;
    }
    SWindow::OnPaint(target);
    if (CefRefPtr<CefBrowser> browser = Browser()) {
        m_painting = true;
        browser->GetHost()->Invalidate(PET_VIEW);
        m_painting = false;
    }
    if (m_image) {
        HDC dest = target->GetDC();
        HDC image = m_image->GetDC();
        BitBlt(dest, rect.left, rect.top, m_image->Width(), m_image->Height(), image, 0, 0, SRCCOPY);
        m_image->ReleaseDC(image);
        target->ReleaseDC(dest);
    }
}

// Only PET_VIEW frames are used, and any other element type is dropped. The buffer is read as
// width times height four-byte pixels, so an 800x600 frame copies 1,920,000 bytes. m_image is
// resized to match before the copy. The dirty rects are not used: the whole frame is copied and
// drawn.
void SCefWebView::OnBrowserPaint(CefRefPtr<CefBrowser>, PaintElementType type, const CefRenderHandler::RectList&,
                                 const void* buffer, int width, int height)
{
    OutputDebugStringW(L"cef paint ...");
    if (type != PET_VIEW) {
        OutputDebugStringW(L"not pet view");
        return;
    }
    if (!buffer || width <= 0 || height <= 0)
        return;
    if (!m_image)
        m_image = std::make_unique<soui::SRenderTarget>(width, height);
    else if (m_image->Width() != width || m_image->Height() != height)
        m_image->Resize(width, height);
    if (!m_image->GetPixelBits())
        return;
    std::memcpy(m_image->GetPixelBits(), buffer, static_cast<size_t>(width) * height * 4);

    soui::ISwndContainer* container = GetContainer();
    // Direct drawing is skipped in four cases: while OnPaintStep is inside Invalidate (it draws
    // m_image itself), before the first size has made a background, after CloseBrowser, and
    // without a container. The frame stays in m_image for the next kit paint.
    if (m_painting || !m_background || m_closed || !container) {
        OutputDebugStringW(L"on ready...");
        return;
    }
    // The target rect is the control's origin with the frame's size: a control at (10,20) with a
    // 300x200 frame gives (10,20)-(310,220). The background is drawn first and the frame over it.
    RECT rect = GetWindowRect();
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    soui::SRenderTarget* target = container->GetRenderTarget(rect);
    if (!target)
        return;
    HDC dest = target->GetDC();
    HDC background = m_background->GetDC();
    BitBlt(dest, rect.left, rect.top, m_background->Width(), m_background->Height(), background, 0, 0, SRCCOPY);
    m_background->ReleaseDC(background);
    HDC image = m_image->GetDC();
    BitBlt(dest, rect.left, rect.top, width, height, image, 0, 0, SRCCOPY);
    m_image->ReleaseDC(image);
    target->ReleaseDC(dest);
    container->ReleaseRenderTarget(target);
}

// The view is the control's size at origin (0,0), and the answer is always true.
bool SCefWebView::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect)
{
    const RECT window = GetWindowRect();
    rect = CefRect(0, 0, window.right - window.left, window.bottom - window.top);
    return true;
}

// The view point is offset by the control's position in the host, then converted to screen
// co-ordinates through the host window. Without a container, the host co-ordinates are returned
// unconverted.
bool SCefWebView::GetScreenPoint(CefRefPtr<CefBrowser>, int viewX, int viewY, int& screenX, int& screenY)
{
    const RECT window = GetWindowRect();
    POINT point = {window.left + viewX, window.top + viewY};
    if (GetContainer())
        ClientToScreen(GetContainer()->GetHostHwnd(), &point);
    screenX = point.x;
    screenY = point.y;
    return true;
}

// The browser's cursor is not applied while the mouse is outside, so a change that arrives after
// the mouse left does not override the cursor over another control.
void SCefWebView::OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle cursor)
{
    if (!m_mouseOutside)
        SetCursor(cursor);
}

// The event's handled result goes back to the client.
bool SCefWebView::OnMessage(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message)
{
    return FireMessageEvent(message, false);
}

void SCefWebView::OnRefusedMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> message)
{
    FireMessageEvent(message, true);
}

// A non-string argument becomes an empty string, so Arguments keeps one entry per index: ("a", 5,
// "b") gives "a", "", "b". A null argument list gives no arguments.
bool SCefWebView::FireMessageEvent(CefRefPtr<CefProcessMessage> message, bool refused)
{
    EventWebViewNotify event(this);
    event.MessageName = message->GetName().ToWString();
    event.Refused = refused;
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    for (size_t i = 0; arguments && i < arguments->GetSize(); ++i)
        event.Arguments.push_back(arguments->GetType(i) == VTYPE_STRING ? arguments->GetString(i).ToWString()
                                                                        : std::wstring());
    return FireEvent(event) != FALSE;
}

// Converts host co-ordinates in lParam to view co-ordinates: the point (110,70) in a control at
// (100,50) gives (10,20). The caller fills in the modifiers.
CefMouseEvent SCefWebView::ViewEvent(LPARAM lParam) const
{
    const RECT window = GetWindowRect();
    CefMouseEvent event;
    event.x = GET_X_LPARAM(lParam) - window.left;
    event.y = GET_Y_LPARAM(lParam) - window.top;
    return event;
}

// m_lastMouse is stored before the browser check, so WM_MOUSELEAVE always has a point to use. A
// move outside the rect counts as leaving unless this control holds the capture; while it does, a
// drag outside still reaches the page as ordinary moves.
void SCefWebView::OnMouseMoveStep(LPARAM lParam, WPARAM wParam)
{
    m_lastMouse = lParam;
    CefRefPtr<CefBrowser> browser = Browser();
    if (!browser)
        return;
    const RECT window = GetWindowRect();
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    bool leave = false;
    if (PtInRect(&window, point) || (GetContainer() && GetContainer()->GetCapture() == this)) {
        m_mouseOutside = false;
    } else {
        leave = true;
        m_mouseOutside = true;
    }
    CefMouseEvent event = ViewEvent(lParam);
    event.modifiers = MouseModifiers(wParam);
    browser->GetHost()->SendMouseMoveEvent(event, leave);
}

// A left-button down takes focus and capture, so moves keep arriving during a drag, and a
// left-button up releases it. Right and middle buttons neither capture nor take focus.
void SCefWebView::OnButtonStep(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN) {
        SetFocus();
        SetCapture();
    } else if (message == WM_LBUTTONUP) {
        ReleaseCapture();
    }
    CefRefPtr<CefBrowser> browser = Browser();
    if (browser) {
        const WebViewClick click = ClickFor(message);
        CefMouseEvent event = ViewEvent(lParam);
        event.modifiers = MouseModifiers(wParam);
        browser->GetHost()->SendMouseClickEvent(event, click.button, click.mouseUp, click.clickCount);
    }
    // A release over another control gives that one the focus.
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The hit test starts at the root control because the point is in host co-ordinates. Because
    // of the capture, a release can land over another control.
    SWindow* root = this;
    while (root->GetParent())
        root = root->GetParent();
    SWindow* hit = root->SwndFromPoint(point);
    // The browser is told it lost focus and capture, so the page stops treating itself as focused
    // or as still being dragged.
    if (hit && hit != this) {
        hit->SetFocus();
        if (browser) {
            browser->GetHost()->SendFocusEvent(false);
            browser->GetHost()->SendCaptureLostEvent();
        }
    }
    // Released outside, the mouse has left the browser: the kit sends this control no more
    // moves and no leave of its own.
    const RECT window = GetWindowRect();
    // The capture was released above, so running the move step with the release point marks
    // m_mouseOutside and sends the browser a leave move.
    if (message == WM_LBUTTONUP && !PtInRect(&window, point))
        OnMouseMoveStep(lParam, wParam);
}

// Does nothing without a browser. KeyEventFor builds the whole event from the raw message.
void SCefWebView::OnKeyStep(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CefRefPtr<CefBrowser> browser = Browser())
        browser->GetHost()->SendKeyEvent(KeyEventFor(message, wParam, lParam));
}

// Wheel events are always sent with modifiers 0. WheelDeltas decides whether the delta goes to x
// or y.
void SCefWebView::OnWheelStep(WPARAM wParam, LPARAM lParam)
{
    CefRefPtr<CefBrowser> browser = Browser();
    if (!browser)
        return;
    CefMouseEvent event = ViewEvent(lParam);
    event.modifiers = 0;
    int deltaX = 0, deltaY = 0;
    WheelDeltas(wParam, deltaX, deltaY);
    browser->GetHost()->SendMouseWheelEvent(event, deltaX, deltaY);
}
