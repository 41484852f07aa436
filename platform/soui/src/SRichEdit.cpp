/*
 * Hosts a native EDIT child window inside the container's host window, and keeps its own copy of
 * the settings and text for times when that window does not exist. OnCreate builds the box and
 * stores this object as a window property, which EditProc uses to find it; OnDestroy copies the
 * text back and undoes both. Settings such as password, length limit and read-only are stored in
 * fields and also sent to the box when it exists. Change notices travel from the host's WM_COMMAND
 * through ProcessSwndMessage and OnEditCommand to NotifyChange, which fires only when the event
 * mask contains ENM_CHANGE.
 */
#include "soui/SRichEdit.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

namespace soui {

namespace {

const wchar_t kControlProp[] = L"SKitControl";
const wchar_t kPasswordMask = 0x25CF;  // ●
// Inset in pixels on each side between the client rectangle and the text area.
const int kTextInset = 3;

}  // namespace

SRichEdit::SRichEdit()
{
    focusable_ = true;
}

SRichEdit::~SRichEdit()
{
    OnDestroy();
}

HRESULT SRichEdit::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    // Each attribute handled here updates its field and, if the native box exists, the box as
    // well; all of them then share the repaint below. Any other name goes to SWindow, and its
    // result is returned.
    if (name == L"password") {
        password_ = ParseBool(value);
        if (edit_)
            ::SendMessageW(edit_, EM_SETPASSWORDCHAR, password_ ? kPasswordMask : 0, 0);
    } else if (name == L"readOnly") {
        SetReadOnly(ParseBool(value));
    } else if (name == L"maxBuf") {
        maxLength_ = ParseInt(value, 0);
        if (edit_)
            ::SendMessageW(edit_, EM_LIMITTEXT, maxLength_, 0);
    } else if (name == L"cueText") {
        SApplication* app = SApplication::GetInstance();
        // Cue text is resolved and translated once, when it is set; without an application object
        // the raw value is kept.
        cueText_ = app ? app->Translate(app->ResolveText(value)) : value;
    } else {
        HRESULT result = SWindow::SetAttribute(name, value, loading);
        // Only font and colour changes need the native box repainted; a font change also rebuilds
        // the box's HFONT.
        if (edit_ && (name == L"font" || name == L"colorText" || name == L"colorBkgnd")) {
            if (name == L"font")
                ApplyFont();
            ::InvalidateRect(edit_, nullptr, TRUE);
        }
        return result;
    }
    if (edit_)
        ::InvalidateRect(edit_, nullptr, TRUE);
    if (!loading)
        Invalidate();
    return S_OK;
}

int SRichEdit::OnCreate()
{
    HWND host = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
    if (!host)
        return 0;  // no native window: the control keeps its text itself
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (multiLines_)
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    else
        style |= ES_AUTOHSCROLL;
    if (readOnly_)
        style |= ES_READONLY;
    SApplication* app = SApplication::GetInstance();
    // The box starts with the stored text, so text set before creation is kept.
    edit_ = CreateWindowExW(0, L"EDIT", text_.c_str(), style, 0, 0, 0, 0, host, nullptr,
                            app ? app->GetModule() : nullptr, nullptr);
    // If the box cannot be created, the control also falls back to its own copy of the text.
    if (!edit_)
        return 0;
    // The property must be set before the procedure is replaced, because EditProc looks it up on
    // every message and uses DefWindowProcW without it.
    SetPropW(edit_, kControlProp, this);
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SRichEdit::EditProc)));
    if (password_)
        ::SendMessageW(edit_, EM_SETPASSWORDCHAR, kPasswordMask, 0);
    if (maxLength_ > 0)
        ::SendMessageW(edit_, EM_LIMITTEXT, maxLength_, 0);
    ApplyFont();
    return 0;
}

void SRichEdit::OnDestroy()
{
    if (edit_) {
        // Reads the text back before destruction, so GetWindowText still returns it afterwards.
        text_ = GetWindowText();
        // Restores the original procedure and removes the property first, so messages sent during
        // destruction go to the plain edit box.
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc_));
        RemovePropW(edit_, kControlProp);
        ::DestroyWindow(edit_);
        edit_ = nullptr;
    }
    if (font_)
        DeleteObject(font_);
    font_ = nullptr;
    if (brush_)
        DeleteObject(brush_);
    brush_ = nullptr;
}

// Converts the GDI+ font to a LOGFONT through a screen Graphics and gives the box a GDI font built
// from it. The previous HFONT is deleted only after the box has switched to the new one.
void SRichEdit::ApplyFont()
{
    Gdiplus::Font* font = GetFont();
    if (!edit_ || !font)
        return;
    HDC screen = ::GetDC(nullptr);
    LOGFONTW logFont = {};
    {
        Gdiplus::Graphics graphics(screen);
        font->GetLogFontW(&graphics, &logFont);
    }
    ::ReleaseDC(nullptr, screen);
    HFONT created = CreateFontIndirectW(&logFont);
    if (!created)
        return;
    ::SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
    if (font_)
        DeleteObject(font_);
    font_ = created;
}

// Places the box over the text rectangle and mirrors the disabled state. The box is shown only
// when there is a container, the control is visible and the rectangle is non-empty.
void SRichEdit::SyncHostedWindow()
{
    if (!edit_)
        return;
    const RECT rect = GetTextRect();
    const bool shown = GetContainer() && IsVisible(TRUE) && rect.right > rect.left && rect.bottom > rect.top;
    ::EnableWindow(edit_, IsDisabled(TRUE) ? FALSE : TRUE);
    ::SetWindowPos(edit_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    // If the box is hidden while it has focus, focus moves to the host window so that keystrokes
    // do not go to an invisible box.
    if (!shown && ::GetFocus() == edit_ && GetContainer())
        ::SetFocus(GetContainer()->GetHostHwnd());
}

RECT SRichEdit::GetTextRect() const
{
    RECT rect = GetClientRect();
    InflateRect(&rect, -kTextInset, -kTextInset);
    // Clamps so that a client narrower than twice the inset yields an empty rectangle rather than
    // an inverted one; a client 0..4 wide becomes 3..3.
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
    return rect;
}

std::wstring SRichEdit::GetWindowText(BOOL)
{
    if (!edit_)
        return text_;
    const int length = GetWindowTextLengthW(edit_);
    // The extra element holds the terminating null that GetWindowTextW writes; the string is then
    // cut to the copied length.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(edit_, &text[0], length + 1);
    text.resize(copied > 0 ? copied : 0);
    return text;
}

void SRichEdit::SetWindowText(const std::wstring& text)
{
    // Compared before the text is stored, so setting the same text again fires no change event.
    const bool changed = GetWindowText() != text;
    text_ = text;
    if (edit_) {
        // The counter marks the EN_CHANGE raised by this call as programmatic. OnEditCommand
        // ignores that notice, and the single NotifyChange below reports the change instead.
        ++settingText_;
        ::SetWindowTextW(edit_, text.c_str());
        --settingText_;
    }
    Invalidate();
    if (changed)
        NotifyChange();
}

std::wstring SRichEdit::GetProbeText()
{
    if (!password_)
        return GetWindowText();
    // A password field never exposes its content here; when it holds text it reports a fixed
    // placeholder.
    return GetWindowText().empty() ? std::wstring() : std::wstring(L"(hidden)");
}

void SRichEdit::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    if (edit_)
        ::SendMessageW(edit_, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

// Returns the previous mask, as EM_SETEVENTMASK does.
DWORD SRichEdit::SetEventMask(DWORD mask)
{
    DWORD old = eventMask_;
    eventMask_ = mask;
    return old;
}

// Without a native box there is no selection, so the call does nothing.
void SRichEdit::SetSel(int start, int end, BOOL noScroll)
{
    if (!edit_)
        return;
    ::SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    if (!noScroll)
        ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

void SRichEdit::NotifyChange()
{
    if (!(eventMask_ & ENM_CHANGE))
        return;
    EventRENotify e(this, EN_CHANGE);
    FireEvent(e);
}

void SRichEdit::OnEditCommand(UINT code)
{
    switch (code) {
    case EN_CHANGE:
        if (settingText_ == 0)
            NotifyChange();
        break;
    case EN_SETFOCUS:
        // Focus entering the native box is reflected into the control's own focus state.
        SetFocus();
        ::InvalidateRect(edit_, nullptr, TRUE);
        break;
    case EN_KILLFOCUS:
        ::InvalidateRect(edit_, nullptr, TRUE);
        break;
    default:
        break;
    }
}

void SRichEdit::OnSetFocus()
{
    if (GetContainer())
        GetContainer()->OnUpdateLayoutIfNeeded();  // places and shows the native box
    if (edit_ && ::GetFocus() != edit_ && ::IsWindowVisible(edit_))
        ::SetFocus(edit_);
    SWindow::OnSetFocus();
}

HBRUSH SRichEdit::BackgroundBrush()
{
    // A background colour of 0 is treated as opaque white.
    const DWORD color = GetBkgndColor() ? GetBkgndColor() : 0xFFFFFFFF;
    // The brush is cached and rebuilt only when the colour changes; it is owned here and deleted
    // in OnDestroy.
    if (!brush_ || brushColor_ != color) {
        if (brush_)
            DeleteObject(brush_);
        // The alpha byte is dropped because GDI brushes take RGB only; 0xFF336699 gives RGB(0x33,
        // 0x66, 0x99).
        brush_ = CreateSolidBrush(RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
        brushColor_ = color;
    }
    return brush_;
}

BOOL SRichEdit::ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        OnEditCommand(HIWORD(wParam));
        result = 0;
        return TRUE;
    // Read-only edit boxes ask with WM_CTLCOLORSTATIC, so both messages get the control's text and
    // background colours and the cached brush.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const DWORD text = GetTextColor();
        const DWORD back = GetBkgndColor() ? GetBkgndColor() : 0xFFFFFFFF;
        SetTextColor(dc, RGB((text >> 16) & 0xFF, (text >> 8) & 0xFF, text & 0xFF));
        SetBkColor(dc, RGB((back >> 16) & 0xFF, (back >> 8) & 0xFF, back & 0xFF));
        result = reinterpret_cast<LRESULT>(BackgroundBrush());
        return TRUE;
    }
    // These edit messages, when sent to the control itself, update its fields and are passed on to
    // the box when one exists.
    case EM_SETEVENTMASK:
        result = SetEventMask(static_cast<DWORD>(lParam));
        return TRUE;
    case EM_GETEVENTMASK:
        result = eventMask_;
        return TRUE;
    case EM_SETSEL:
        SetSel(static_cast<int>(wParam), static_cast<int>(lParam));
        return TRUE;
    case EM_SETREADONLY:
        SetReadOnly(wParam != 0);
        result = TRUE;
        return TRUE;
    case EM_LIMITTEXT:
        maxLength_ = static_cast<int>(wParam);
        if (edit_)
            ::SendMessageW(edit_, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    default:
        return SWindow::ProcessSwndMessage(message, wParam, lParam, result);
    }
}

void SRichEdit::DrawText(SRenderTarget* target)
{
    const std::wstring text = GetWindowText();
    // The end-ellipsis flag is removed, so text drawn here is never shortened with an ellipsis.
    const UINT format = (GetTextFormat() & ~DT_END_ELLIPSIS);
    if (text.empty()) {
        // Cue text is drawn in grey only while the field is empty and the control does not have
        // focus.
        if (!cueText_.empty() && !IsFocused())
            target->DrawText(cueText_, GetTextRect(), GetFont(), 0xFF999999, format);
        return;
    }
    // Password text is drawn as one mask character for each stored character.
    target->DrawText(password_ ? std::wstring(text.size(), kPasswordMask) : text, GetTextRect(), GetFont(),
                     GetTextColor(), format);
}

// Paints the cue text instead of the box's own painting, using the cached background brush and the
// box's font. Multi-line boxes wrap the text; single-line boxes centre it vertically.
void SRichEdit::PaintCueText(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    ::GetClientRect(hwnd, &client);
    FillRect(dc, &client, BackgroundBrush());
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x99, 0x99, 0x99));
    ::DrawTextW(dc, cueText_.c_str(), static_cast<int>(cueText_.size()), &client,
                DT_LEFT | DT_NOPREFIX | (multiLines_ ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
    if (oldFont)
        SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK SRichEdit::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The control is found through the window property; messages that arrive without it go to the
    // default procedure.
    auto* self = static_cast<SRichEdit*>(GetPropW(hwnd, kControlProp));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    WNDPROC original = self->editProc_;
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_TAB || wParam == VK_ESCAPE || (wParam == VK_RETURN && !self->multiLines_)) {
            // The host decides: Tab moves the focus, Enter and Escape belong to the program.
            ::SendMessageW(::GetParent(hwnd), message, wParam, lParam);
            return 0;
        }
        break;
    case WM_CHAR:
        // The matching characters are dropped so that the box does not also act on keys already
        // passed to the host.
        if (wParam == L'\t' || wParam == 0x1B || (wParam == L'\r' && !self->multiLines_))
            return 0;
        break;
    case WM_PAINT:
        // The cue replaces normal painting only while the box is empty and unfocused, which
        // matches DrawText.
        if (!self->cueText_.empty() && GetWindowTextLengthW(hwnd) == 0 && ::GetFocus() != hwnd) {
            self->PaintCueText(hwnd);
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProcW(original, hwnd, message, wParam, lParam);
}

}  // namespace soui
