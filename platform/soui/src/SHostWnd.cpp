/*
 * Hosts a tree of windowless SWindow controls in one native popup window. Create loads the layout
 * XML and reads the host attributes, and WM_CREATE builds the root control and a tooltip. Mouse
 * input goes to the captured or hit control, keys go to the focused one, and notifications of
 * embedded native windows go to the control found through a window property. Painting renders the
 * whole tree into an off-screen buffer, which is then blitted or pushed with UpdateLayeredWindow.
 * Controls destroyed during dispatch are parked and deleted only once the outermost dispatch
 * returns.
 */
#include "soui/SHostWnd.h"

#include "soui/SApplication.h"
#include "soui/SProbe.h"
#include "soui/SUtils.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace soui {

namespace {

// Host attributes that belong to the root control.
bool IsRootAttribute(const char* name)
{
    return strcmp(name, "skin") == 0 || strcmp(name, "margin") == 0 || strcmp(name, "colorBkgnd") == 0 ||
           strcmp(name, "font") == 0;
}

}  // namespace

SHostWnd::SHostWnd(LPCWSTR layoutName) : layoutName_(layoutName ? layoutName : L"")
{
}

SHostWnd::~SHostWnd()
{
    // Destroying the native window first lets WM_NCDESTROY park the root and release it; any root
    // still here is torn down directly.
    if (IsWindow())
        ::DestroyWindow(m_hWnd);
    if (root_)
        root_->DestroyTree();
    root_.reset();
    deferredRoot_.reset();
    deferredWindows_.clear();
}

bool SHostWnd::LoadLayout()
{
    SApplication* app = SApplication::GetInstance();
    // Inline XML from SetLayoutXml wins over a layout name when both are set.
    if (!app || (layoutName_.empty() && layoutXml_.empty()))
        return false;
    auto doc = std::make_unique<pugi::xml_document>();
    if (!layoutXml_.empty()) {
        if (!doc->load_buffer(layoutXml_.data(), layoutXml_.size(), pugi::parse_default, pugi::encoding_utf8))
            return false;
    } else if (!app->LoadXmlDocument(*doc, layoutName_)) {
        return false;
    }
    if (!doc->document_element())
        return false;
    // layout_ is replaced only after a load succeeds, so a failed reload keeps the previous
    // layout.
    layout_ = std::move(doc);
    ReadHostAttributes(layout_->document_element());
    return true;
}

void SHostWnd::ReadHostAttributes(pugi::xml_node host)
{
    SApplication* app = SApplication::GetInstance();
    // A fresh set assigned at the end makes attributes absent from this layout return to their
    // defaults.
    SHostAttributes attributes;
    for (pugi::xml_attribute attribute : host.attributes()) {
        const std::string name = attribute.name();
        const std::wstring value = Utf8ToWide(attribute.value());
        if (name == "name")
            attributes.name = value;
        else if (name == "title")
            attributes.title = app->Translate(app->ResolveText(value));
        else if (name == "bigIcon")
            attributes.bigIcon = value;
        else if (name == "smallIcon")
            attributes.smallIcon = value;
        else if (name == "width")
            attributes.width = ParseInt(value, 0);
        else if (name == "height")
            attributes.height = ParseInt(value, 0);
        else if (name == "size") {
            SIZE size;
            // A size that fails to parse keeps the width and height set by earlier attributes; a
            // later width or height overrides size.
            if (ParseSize(value, &size)) {
                attributes.width = size.cx;
                attributes.height = size.cy;
            }
        } else if (name == "minsize")
            ParseSize(value, &attributes.minSize);
        else if (name == "resizable")
            attributes.resizable = ParseBool(value);
        else if (name == "toolWindow")
            attributes.toolWindow = ParseBool(value);
        else if (name == "appWnd")
            attributes.appWindow = ParseBool(value);
        else if (name == "translucent")
            attributes.translucent = ParseBool(value);
        else if (name == "wndType")
            attributes.wndType = value;
    }
    attributes_ = attributes;
}

HWND SHostWnd::Create(HWND owner, const RECT& rect)
{
    return Create(owner, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

HWND SHostWnd::Create(HWND owner, int x, int y, int cx, int cy)
{
    SApplication* app = SApplication::GetInstance();
    // Creating twice is refused, and each call reloads the layout.
    if (IsWindow() || !app || !LoadLayout())
        return nullptr;
    // A 0x0 request takes the layout's size: Create(owner, 10, 20, 0, 0) with width and height 100
    // gives a 100x100 window at 10,20.
    if (cx == 0 && cy == 0) {
        cx = attributes_.width;
        cy = attributes_.height;
    }
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD exStyle = 0;
    if (attributes_.toolWindow)
        exStyle |= WS_EX_TOOLWINDOW;
    if (attributes_.appWindow)
        exStyle |= WS_EX_APPWINDOW;
    if (attributes_.translucent)
        exStyle |= WS_EX_LAYERED;
    const std::wstring& title = attributes_.title.empty() ? attributes_.name : attributes_.title;
    // this is the creation parameter, so HostWndProc binds the object at WM_NCCREATE, before
    // WM_CREATE builds the layout.
    HWND hwnd = CreateWindowExW(exStyle, app->GetHostName().c_str(), title.c_str(), style, x, y, cx, cy, owner,
                                nullptr, app->GetModule(), this);
    if (!hwnd)
        return nullptr;
    // A translucent window that already has a native child drops WS_EX_LAYERED and is painted
    // through WM_PAINT instead.
    if (attributes_.translucent && ::GetWindow(hwnd, GW_CHILD))
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    for (const auto& icon : {std::make_pair(ICON_BIG, attributes_.bigIcon),
                             std::make_pair(ICON_SMALL, attributes_.smallIcon)}) {
        if (!icon.second.empty()) {
            if (HICON handle = app->LoadIconRes(icon.second))
                ::SendMessageW(hwnd, WM_SETICON, icon.first, reinterpret_cast<LPARAM>(handle));
        }
    }
    return hwnd;
}

BOOL SHostWnd::InitLayout()
{
    if (!layout_)
        return FALSE;
    pugi::xml_node host = layout_->document_element();
    // The root takes the host's skin, margin, colorBkgnd and font, then the root element's
    // content; its layout waits for the next paint or mouse message.
    root_ = std::make_unique<SWindow>();
    root_->SetContainer(this);
    for (pugi::xml_attribute attribute : host.attributes()) {
        if (IsRootAttribute(attribute.name()))
            root_->SetAttribute(Utf8ToWide(attribute.name()), Utf8ToWide(attribute.value()), TRUE);
    }
    root_->InitFromXml(host.child("root"));
    layoutDirty_ = true;
    return TRUE;
}

BOOL SHostWnd::CenterWindow(HWND center)
{
    if (!IsWindow())
        return FALSE;
    auto usable = [this](HWND hwnd) {
        return hwnd && hwnd != m_hWnd && ::IsWindow(hwnd) && ::IsWindowVisible(hwnd) && !::IsIconic(hwnd);
    };
    RECT area;
    // Without a window to centre over, a child centres over its parent and a top-level window over
    // its owner; a hidden or missing one leaves the work area.
    if (!center)
        center = (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    if (usable(center)) {
        ::GetWindowRect(center, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    // A 400x300 window over a 1000x800 area at the origin goes to 300,250.
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK SHostWnd::HostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SHostWnd* host = nullptr;
    // The creation parameter arrives only with WM_NCCREATE; storing it in GWLP_USERDATA lets later
    // messages find the object, and earlier ones go to DefWindowProc.
    if (message == WM_NCCREATE) {
        host = static_cast<SHostWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        host->m_hWnd = hWnd;
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    } else {
        host = reinterpret_cast<SHostWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    }
    if (!host)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    LRESULT result = 0;
    // dispatchDepth_ counts nested dispatch, since a handler that sends a message re-enters here;
    // deferred deletions wait until it is back to 0.
    ++host->dispatchDepth_;
    BOOL handled = host->ProcessWindowMessage(hWnd, message, wParam, lParam, result, 0);
    if (!handled)
        result = DefWindowProcW(hWnd, message, wParam, lParam);
    --host->dispatchDepth_;
    // After WM_NCDESTROY the HWND no longer maps to the object; the object stays alive for its
    // owner to delete.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        host->OnNcDestroyed();
    }
    if (host->dispatchDepth_ == 0)
        host->ReleaseDeferred();
    return result;
}

void SHostWnd::OnNcDestroyed()
{
    if (root_) {
        root_->DestroyTree();
        // Handlers further up the stack may still use controls, so the root is parked until
        // ReleaseDeferred.
        deferredRoot_ = std::move(root_);
    }
    capture_ = focus_ = hover_ = nullptr;
    timeline_.clear();
    toolTip_ = nullptr;  // an owned window: gone with this one
    buffer_.reset();
    drawingDirect_ = false;
    trackingLeave_ = false;
    m_hWnd = nullptr;
}

void SHostWnd::ReleaseDeferred()
{
    deferredRoot_.reset();
    // Deleting may defer more (a control whose destruction removes others).
    while (!deferredWindows_.empty()) {
        // Each round deletes its batch at the end of the loop body; windows deferred during those
        // deletions land in the emptied list and are taken next round.
        std::vector<std::unique_ptr<SWindow>> windows;
        windows.swap(deferredWindows_);
    }
}

void SHostWnd::OnDeferDestroy(SWindow* window)
{
    if (!window)
        return;
    // The host takes ownership. Outside dispatch nothing would trigger a release, so an empty
    // WM_NULL is posted, whose dispatch ends at depth 0 and calls ReleaseDeferred.
    deferredWindows_.emplace_back(window);
    if (dispatchDepth_ == 0 && m_hWnd)
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // released after that message
}

BOOL SHostWnd::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                    DWORD)
{
    result = 0;
    // Mouse messages, including wheel and leave, are all consumed here and never reach
    // DefWindowProc.
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE) {
        result = OnMouseEvent(message, wParam, lParam);
        return TRUE;
    }
    switch (message) {
    case WM_CREATE:
        // -1 makes CreateWindowEx fail, so Create returns null when the layout cannot be built.
        result = InitLayout() ? 0 : -1;
        if (result == 0)
            CreateToolTip();
        return TRUE;
    case WM_SIZE:
        // A layered window gets no WM_PAINT, so a token invalidation schedules UpdateLayered;
        // FALSE lets DefWindowProc see WM_SIZE too.
        if (root_) {
            layoutDirty_ = true;
            ::InvalidateRect(hWnd, nullptr, FALSE);
            if (IsLayered())
                OnInvalidateRect(RECT{0, 0, 1, 1});
        }
        return FALSE;
    case WM_SHOWWINDOW:
        if (wParam && IsLayered())
            UpdateLayered();
        return FALSE;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // Notifications of the native windows that controls place in the host go to them.
        if (lParam) {
            // The control decides through done whether the message is handled.
            if (auto* control = static_cast<SWindow*>(GetPropW(reinterpret_cast<HWND>(lParam), L"SKitControl"))) {
                BOOL done = FALSE;
                result = control->SSendMessage(message, wParam, lParam, &done);
                return done;
            }
        }
        return FALSE;
    case WM_TIMER:
        // One timer drives every timeline handler; other timer ids go to DefWindowProc.
        if (wParam == kTimelineTimerId) {
            OnTimelineTick();
            return TRUE;
        }
        return FALSE;
    case WM_SETCURSOR:
        // A control that sets the cursor itself answers the kit message with a non-zero result.
        if (LOWORD(lParam) == HTCLIENT && (capture_ || hover_)) {
            BOOL done = FALSE;
            const LRESULT set = (capture_ ? capture_ : hover_)->SSendMessage(WM_SETCURSOR, wParam, lParam, &done);
            if (done && set) {
                result = TRUE;
                return TRUE;
            }
        }
        // Otherwise a hovered control with cursor="hand" gets the hand cursor, and everything else
        // gets the default handling.
        if (LOWORD(lParam) == HTCLIENT && hover_ && hover_->GetAttribute(L"cursor") == L"hand") {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            result = TRUE;
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (toolTip_ && header->hwndFrom == toolTip_ && header->code == TTN_GETDISPINFOW) {
            toolTipText_ = GetCurrentTip();
            // The text lives in a member because the tooltip reads lpszText after this returns.
            reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = &toolTipText_[0];
            return TRUE;
        }
        return FALSE;
    }
    case WM_NULL:
        // Only this marker, posted by OnInvalidateRect, redraws a layered window; the plain
        // WM_NULL from OnDeferDestroy only triggers ReleaseDeferred.
        if (lParam == 0x4C415952)
            UpdateLayered();
        return FALSE;
    // Erasing is skipped because Paint covers the client from the buffer.
    case WM_ERASEBKGND:
        result = 1;
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hWnd, &ps);
        Paint(dc);
        EndPaint(hWnd, &ps);
        return TRUE;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_GETMINMAXINFO:
        // Applied only when a minsize was given; a zero component then sets that minimum to 0.
        if (attributes_.minSize.cx > 0 || attributes_.minSize.cy > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = attributes_.minSize.cx;
            info->ptMinTrackSize.y = attributes_.minSize.cy;
            return TRUE;
        }
        return FALSE;
    case WM_CAPTURECHANGED:
        // Capture taken by another window drops the captured control and its pushed state.
        if (reinterpret_cast<HWND>(lParam) != hWnd && capture_) {
            SWindow* lost = capture_;
            capture_ = nullptr;
            lost->ModifyState(0, WndState_PushDown, FALSE);
        }
        return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (focus_) {
            BOOL done = FALSE;
            // The focused control gets the key first; if it does not handle it, Tab or Shift+Tab
            // moves the focus.
            result = focus_->SSendMessage(message, wParam, lParam, &done);
            if (done)
                return TRUE;
        }
        if (message == WM_KEYDOWN && wParam == VK_TAB) {
            FocusNext(GetKeyState(VK_SHIFT) < 0);
            return TRUE;
        }
        return FALSE;
    case WM_COPYDATA:
        if (SApplication::GetInstance() && SApplication::GetInstance()->IsProbeEnabled() &&
            SProbe::HandleCopyData(this, reinterpret_cast<HWND>(wParam),
                                   reinterpret_cast<const COPYDATASTRUCT*>(lParam))) {
            result = TRUE;
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Destroying an appMain host ends the message loop.
        if (attributes_.wndType == L"appMain")
            PostQuitMessage(0);
        return FALSE;
    default:
        return FALSE;
    }
}

LRESULT SHostWnd::OnMouseEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!root_)
        return 0;
    if (message == WM_MOUSELEAVE) {
        trackingLeave_ = false;
        if (!capture_)
            SetHover(nullptr, 0, 0);
        return 0;
    }
    // Double-clicks are swallowed.
    if (message == WM_LBUTTONDBLCLK)
        return 0;
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Wheel messages carry screen coordinates, which are converted and written back into lParam so
    // controls get client coordinates as with other mouse messages.
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        ScreenToClient(m_hWnd, &point);
        lParam = MAKELPARAM(point.x, point.y);
    }
    // A leave notice is requested once per entry, and the flag is cleared when it arrives.
    if (!trackingLeave_ && m_hWnd) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
    }
    // The layout is updated before hit-testing so a pending resize cannot route input by stale
    // rects.
    OnUpdateLayoutIfNeeded();
    SWindow* hit = root_->SwndFromPoint(point);
    SWindow* target = capture_ ? capture_ : hit;
    SWindow* hover = nullptr;
    // A captured control gets all input but is hovered only while the pointer is over it; disabled
    // controls get neither hover nor input.
    if (capture_) {
        RECT captured = capture_->GetWindowRect();
        hover = PtInRect(&captured, point) ? capture_ : nullptr;
    } else if (hit && !hit->IsDisabled(TRUE)) {
        hover = hit;
    }
    SetHover(hover, wParam, lParam);
    if (!target || target->IsDisabled(TRUE))
        return 0;
    return target->SSendMessage(message, wParam, lParam);
}

void SHostWnd::SetHover(SWindow* window, WPARAM wParam, LPARAM lParam)
{
    if (window == hover_)
        return;
    SWindow* old = hover_;
    hover_ = window;
    // hover_ changes before notifying, so the leave handler already sees the new target.
    OnHoverChanged();
    if (old)
        old->SSendMessage(WM_MOUSELEAVE);
    // The leave handler may have hidden or destroyed the new control.
    if (window && hover_ == window)
        window->SSendMessage(WM_MOUSEHOVER, wParam, lParam);
}

void SHostWnd::OnSetSwndCapture(SWindow* window)
{
    capture_ = window;
    if (m_hWnd && ::GetCapture() != m_hWnd)
        ::SetCapture(m_hWnd);
}

void SHostWnd::OnReleaseSwndCapture()
{
    capture_ = nullptr;
    if (m_hWnd && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void SHostWnd::OnSetSwndFocus(SWindow* window)
{
    if (window == focus_)
        return;
    SWindow* old = focus_;
    focus_ = window;
    // A native window that a control placed in the host keeps the focus it has.
    HWND native = ::GetFocus();
    // The host takes keyboard focus only when visible and when neither it nor one of its native
    // children has it.
    if (window && m_hWnd && ::IsWindowVisible(m_hWnd) && native != m_hWnd && !::IsChild(m_hWnd, native))
        ::SetFocus(m_hWnd);
    if (old)
        old->SSendMessage(WM_KILLFOCUS);
    if (window && focus_ == window)
        window->SSendMessage(WM_SETFOCUS);
}

void SHostWnd::OnInvalidateRect(const RECT& rect)
{
    if (!m_hWnd)
        return;
    if (IsLayered()) {
        // A layered window gets no WM_PAINT: it is drawn again once, after the current work.
        if (!layeredPending_)
            layeredPending_ = ::PostMessageW(m_hWnd, WM_NULL, 0, 0x4C415952) != FALSE;
        return;
    }
    ::InvalidateRect(m_hWnd, &rect, FALSE);
}

bool SHostWnd::IsLayered() const
{
    return m_hWnd && (GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

void SHostWnd::UpdateLayered()
{
    layeredPending_ = false;
    if (!root_ || !IsLayered())
        return;
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    if (width <= 0 || height <= 0)
        return;
    if (!buffer_)
        buffer_ = std::make_unique<SRenderTarget>(width, height);
    else
        buffer_->Resize(width, height);
    RenderTo(buffer_.get());
    PresentLayered();
}

void SHostWnd::PresentLayered()
{
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    HDC dc = buffer_->GetDC();
    POINT source = {0, 0};
    POINT position = {window.left, window.top};
    SIZE size = {buffer_->Width(), buffer_->Height()};
    // Constant alpha is 255 and per-pixel alpha decides transparency, which is why RenderTo clears
    // a layered target to fully transparent.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWnd, nullptr, &position, &size, dc, &source, 0, &blend, ULW_ALPHA);
    buffer_->ReleaseDC(dc);
}

SRenderTarget* SHostWnd::GetRenderTarget(const RECT& rect)
{
    // Lets a control draw straight into the buffer outside WM_PAINT; one target at a time, clipped
    // to the requested rect, and only after a paint has made the buffer.
    if (!buffer_ || !m_hWnd || drawingDirect_)
        return nullptr;
    const RECT all = {0, 0, buffer_->Width(), buffer_->Height()};
    if (!IntersectRect(&directRect_, &rect, &all))
        return nullptr;
    drawingDirect_ = true;
    buffer_->PushClipRect(directRect_);
    return buffer_.get();
}

void SHostWnd::ReleaseRenderTarget(SRenderTarget* target)
{
    // Only the handed-out target is accepted; only its rect is copied to the window, or the whole
    // buffer is presented again when layered.
    if (!drawingDirect_ || !target || target != buffer_.get())
        return;
    drawingDirect_ = false;
    buffer_->PopClip();
    if (IsLayered()) {
        PresentLayered();
        return;
    }
    HDC window = ::GetDC(m_hWnd);
    HDC source = buffer_->GetDC();
    ::BitBlt(window, directRect_.left, directRect_.top, directRect_.right - directRect_.left,
             directRect_.bottom - directRect_.top, source, directRect_.left, directRect_.top, SRCCOPY);
    buffer_->ReleaseDC(source);
    ::ReleaseDC(m_hWnd, window);
}

BOOL SHostWnd::AnimateHostWindow(DWORD time, DWORD flags)
{
    if (!IsWindow())
        return FALSE;
    // Layered windows never go to AnimateWindow. They, and any failed animation, reach the end
    // state at once, and a shown layered window is rendered so it is not blank.
    if (IsLayered() || !::AnimateWindow(m_hWnd, time, flags)) {
        // Fallback for what the system cannot animate: the end state at once.
        ::ShowWindow(m_hWnd, (flags & AW_HIDE) ? SW_HIDE : SW_SHOWNA);
        if (!(flags & AW_HIDE) && IsLayered())
            UpdateLayered();
    }
    return TRUE;
}

void SHostWnd::BringToFront()
{
    if (!IsWindow())
        return;
    if (::IsIconic(m_hWnd))
        ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(m_hWnd);
}

void SHostWnd::CreateToolTip()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The host owns the tooltip, so the system destroys it with the host.
    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                               SApplication::GetInstance()->GetModule(), nullptr);
    if (!toolTip_)
        return;
    TTTOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // One tool covers the whole host. TTF_SUBCLASS lets the tooltip see the mouse messages, and
    // the callback text makes it ask through TTN_GETDISPINFOW, which is answered from the hovered
    // control.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

std::wstring SHostWnd::GetCurrentTip() const
{
    return hover_ ? hover_->GetToolTipText() : std::wstring();
}

void SHostWnd::OnHoverChanged()
{
    // The tip of the old control goes away; the new one asks for its text when it shows.
    if (toolTip_)
        ::SendMessageW(toolTip_, TTM_POP, 0, 0);
}

bool SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler)
{
    if (!handler || !m_hWnd || std::find(timeline_.begin(), timeline_.end(), handler) != timeline_.end())
        return false;
    timeline_.push_back(handler);
    // The timer runs only while a handler is registered: the first one starts it and removing the
    // last stops it, while null and duplicates are refused.
    if (timeline_.size() == 1)
        ::SetTimer(m_hWnd, kTimelineTimerId, kTimelineIntervalMs, nullptr);
    return true;
}

bool SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler)
{
    auto found = std::find(timeline_.begin(), timeline_.end(), handler);
    if (found == timeline_.end())
        return false;
    timeline_.erase(found);
    if (timeline_.empty() && m_hWnd)
        ::KillTimer(m_hWnd, kTimelineTimerId);
    return true;
}

void SHostWnd::OnTimelineTick()
{
    // Handlers may unregister (themselves or others) during the tick.
    const std::vector<ITimelineHandler*> handlers = timeline_;
    for (ITimelineHandler* handler : handlers) {
        // A handler removed earlier in this tick is skipped; each handler gets the nominal
        // interval, not the measured time.
        if (std::find(timeline_.begin(), timeline_.end(), handler) != timeline_.end())
            handler->OnNextFrame(kTimelineIntervalMs);
    }
}

namespace {

void CollectFocusable(SWindow* window, std::vector<SWindow*>* out)
{
    // A hidden or disabled control takes its subtree out of the tab order, which is depth-first
    // with parents before children.
    if (!window->IsVisible(FALSE) || window->IsDisabled(FALSE))
        return;
    if (window->IsFocusable())
        out->push_back(window);
    for (int i = 0; i < window->GetChildrenCount(); ++i)
        CollectFocusable(window->GetChild(i), out);
}

}  // namespace

bool SHostWnd::FocusNext(bool backwards)
{
    if (!root_)
        return false;
    std::vector<SWindow*> order;
    CollectFocusable(root_.get(), &order);
    if (order.empty())
        return false;
    auto at = std::find(order.begin(), order.end(), focus_);
    size_t index = 0;
    if (at != order.end()) {
        const size_t current = static_cast<size_t>(at - order.begin());
        // Wraps both ways: with 3 entries and focus at 0, backwards gives (0+3-1)%3 = 2. Without a
        // current focus, forward starts at the first entry and backwards at the last.
        index = backwards ? (current + order.size() - 1) % order.size() : (current + 1) % order.size();
    } else if (backwards) {
        index = order.size() - 1;
    }
    order[index]->SetFocus();
    return true;
}

void SHostWnd::OnUpdateWindow()
{
    if (m_hWnd)
        ::UpdateWindow(m_hWnd);
}

void SHostWnd::OnRequestRelayout()
{
    layoutDirty_ = true;
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void SHostWnd::OnUpdateLayoutIfNeeded()
{
    // inLayout_ blocks re-entry during Move; clearing layoutDirty_ first means a request made
    // during Move is kept for the next call.
    if (!layoutDirty_ || inLayout_ || !root_ || !m_hWnd)
        return;
    inLayout_ = true;
    layoutDirty_ = false;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    root_->Move(client);
    inLayout_ = false;
}

void SHostWnd::OnSwndUnavailable(SWindow* window)
{
    // Capture, hover or focus inside the unavailable subtree is dropped so no stale pointer gets
    // input; dropping the capture also releases native capture.
    if (capture_ && capture_->IsDescendantOf(window)) {
        capture_->ModifyState(0, WndState_PushDown, FALSE);
        OnReleaseSwndCapture();
    }
    if (hover_ && hover_->IsDescendantOf(window)) {
        hover_->ModifyState(0, WndState_Hover, FALSE);
        hover_ = nullptr;
    }
    if (focus_ && focus_->IsDescendantOf(window))
        focus_ = nullptr;
}

bool SHostWnd::RenderTo(SRenderTarget* target)
{
    if (!root_ || !target)
        return false;
    OnUpdateLayoutIfNeeded();
    // A layered window starts fully transparent, any other opaque white.
    target->Clear(IsLayered() ? 0x00000000 : 0xFFFFFFFF);
    RECT all = {0, 0, target->Width(), target->Height()};
    root_->PaintTree(target, all);
    return true;
}

void SHostWnd::Paint(HDC dc)
{
    if (!root_ || !dc)
        return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The buffer follows the client size, and the whole tree is rendered again whatever the
    // invalid rect.
    if (!buffer_)
        buffer_ = std::make_unique<SRenderTarget>(client.right, client.bottom);
    else
        buffer_->Resize(client.right, client.bottom);
    RenderTo(buffer_.get());
    buffer_->BitBltTo(dc, 0, 0);
}

}  // namespace soui
