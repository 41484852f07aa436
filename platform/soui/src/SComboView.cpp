/*
 * Implements a combo view: a rich edit child shows the selected item's text, a square button area
 * sits at the right, and a tile-view list opens in a separate non-activating popup below the
 * control. CreateChildren builds the edit, builds the list from the liststyle and template XML,
 * builds the popup, and subscribes to the edit's notifications and the list's item clicks. A press
 * on the control toggles the popup, and a list click closes it and selects the item. SetCurSel
 * keeps curSel_, the list selection and the edit text in step. Without a host window the list is
 * kept detached and is never shown.
 */
#include "soui/SComboView.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

#include <algorithm>

namespace soui {

namespace {

// The window the list opens in: no activation, so the host keeps the focus. While open it
// watches for the reasons to close: a button press outside it and outside the combo view, or
// the host window no longer being the foreground window.
class SDropDownWnd : public SHostWnd {
public:
    explicit SDropDownWnd(SComboView* combo) : combo_(combo) {}

    // Timer id on this popup's own HWND, used to poll ShouldClose every 50 ms while the popup is
    // shown.
    static const UINT_PTR kWatchTimer = 1;

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override
    {
        // A click must not activate the popup, so the host stays the foreground window and
        // ShouldClose does not see it as lost.
        if (message == WM_MOUSEACTIVATE) {
            result = MA_NOACTIVATE;
            return TRUE;
        }
        // The poll runs only while the popup is visible; WM_SHOWWINDOW then still falls through to
        // SHostWnd.
        if (message == WM_SHOWWINDOW) {
            if (wParam)
                ::SetTimer(hWnd, kWatchTimer, 50, nullptr);
            else
                ::KillTimer(hWnd, kWatchTimer);
        }
        if (message == WM_TIMER && wParam == kWatchTimer) {
            if (ShouldClose())
                combo_->CloseUp();
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
    }

private:
    bool ShouldClose() const
    {
        HWND host = combo_->GetContainer() ? combo_->GetContainer()->GetHostHwnd() : nullptr;
        if (!host || !::IsWindowVisible(host))
            return true;
        HWND foreground = ::GetForegroundWindow();
        if (foreground && foreground != host && foreground != m_hWnd)
            return true;
        // Only a button held at this moment counts; with none pressed the popup stays open
        // wherever the cursor is.
        const bool pressed = (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (::GetAsyncKeyState(VK_RBUTTON) & 0x8000);
        if (!pressed)
            return false;
        POINT cursor;
        ::GetCursorPos(&cursor);
        RECT own;
        ::GetWindowRect(m_hWnd, &own);
        RECT comboRect = combo_->GetWindowRect();
        ::MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&comboRect), 2);
        return !::PtInRect(&own, cursor) && !::PtInRect(&comboRect, cursor);
    }

    SComboView* combo_;
};

// Popup layout: a tool window whose root has a white background and margin 1. The list is inserted
// into this root, and DropDown replaces the size.
const char kDropDownLayout[] =
    "<host toolWindow=\"1\" width=\"100\" height=\"100\">"
    "<root colorBkgnd=\"#FFFFFF\" colorBorder=\"#B4B4B4\" margin=\"1\"/></host>";

}  // namespace

SComboView::SComboView()
{
    focusable_ = false;
}

SComboView::~SComboView()
{
    // Destroys the popup and releases a detached list before the members go away; because
    // OnDestroy resets what it frees, a second call finds nothing left.
    OnDestroy();
}

HRESULT SComboView::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"dropHeight") {
        dropHeight_ = ParseInt(value, 200);
    } else if (name == L"curSel") {
        // While loading, the list does not exist yet, so the index is kept and applied at the end
        // of CreateChildren.
        if (loading)
            initialSel_ = ParseInt(value, -1);
        else
            SetCurSel(ParseInt(value, -1));
    } else if (name == L"btnSkin") {
        // A null skin makes OnPaint draw the arrow glyph instead.
        buttonSkin_ = SApplication::GetInstance() ? SApplication::GetInstance()->GetSkin(value) : nullptr;
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    return S_OK;
}

BOOL SComboView::CreateChildren(pugi::xml_node node)
{
    SApplication* app = SApplication::GetInstance();
    if (!app)
        return FALSE;
    edit_ = static_cast<SRichEdit*>(app->CreateWindowByName(SRichEdit::GetClassName()));
    InsertChild(edit_);
    edit_->InitFromXml(node.child("editstyle"));
    // The edit's notifications are re-fired by the combo in OnEditNotify, so listeners subscribe
    // to the combo.
    edit_->SubscribeEvent(EVT_RE_NOTIFY, Subscriber(&SComboView::OnEditNotify, this));

    // The list: its style's attributes and the item template.
    pugi::xml_document listDoc;
    // A temporary tileview node gets every liststyle attribute plus a copy of the template node;
    // it only has to live until InitFromXml below.
    pugi::xml_node listNode = listDoc.append_child("tileview");
    for (pugi::xml_attribute attribute : node.child("liststyle").attributes())
        listNode.append_attribute(attribute.name()) = attribute.value();
    if (pugi::xml_node itemTemplate = node.child("template"))
        listNode.append_copy(itemTemplate);

    // The popup needs an owner HWND; without a container, or if creation fails, dropDown_ stays
    // empty.
    HWND host = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
    if (host) {
        auto dropDown = std::make_unique<SDropDownWnd>(this);
        dropDown->SetLayoutXml(kDropDownLayout);
        if (dropDown->Create(host, 0, 0, 100, 100) && dropDown->GetRoot())
            dropDown_ = std::move(dropDown);
    }
    // The list belongs to the popup's root when there is a popup, and to detachedList_ otherwise;
    // list_ does not own it and is cleared in OnDestroy.
    list_ = new STileView;
    if (dropDown_) {
        dropDown_->GetRoot()->InsertChild(list_);
    } else {
        detachedList_.reset(list_);
    }
    list_->SetOwner(this);
    list_->InitFromXml(listNode);
    list_->SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber(&SComboView::OnListClick, this));
    // Applies the curSel read during loading now that the list exists; SetCurSel rejects it if it
    // is out of range.
    if (initialSel_ >= 0)
        SetCurSel(initialSel_);
    return TRUE;
}

void SComboView::OnDestroy()
{
    if (dropDown_) {
        dropDown_->DestroyWindow();
        dropDown_.reset();
    }
    detachedList_.reset();
    // list_ pointed into the popup or into detachedList_, and both are gone now.
    list_ = nullptr;
}

RECT SComboView::ButtonRect() const
{
    RECT rect = GetClientRect();
    // The button is a square as wide as the client is tall, anchored at the right: a 0,0,120,24
    // client gives left 96. A client narrower than its height becomes the button entirely.
    rect.left = std::max(rect.left, rect.right - (rect.bottom - rect.top));
    return rect;
}

void SComboView::OnSize(UINT, SIZE)
{
    if (!edit_)
        return;
    const RECT client = GetClientRect();
    const RECT button = ButtonRect();
    wchar_t pos[64];
    // Gives the edit the span from the client's left to the button, at full height; a 120x24
    // client yields "0,0,@96,@24". The explicit terminator covers _snwprintf, which leaves the
    // buffer unterminated when it truncates.
    _snwprintf(pos, 63, L"0,0,@%ld,@%ld", button.left - client.left, client.bottom - client.top);
    pos[63] = L'\0';
    edit_->GetLayout()->ParsePos(pos);
}

void SComboView::OnPaint(SRenderTarget* target)
{
    DrawBackground(target);
    const RECT button = ButtonRect();
    if (buttonSkin_) {
        buttonSkin_->DrawByState(target, button, GetState());
        return;
    }
    // Without a button skin an arrow glyph is drawn, pointing up while the popup is visible and
    // down otherwise.
    target->DrawText(IsDropped() ? L"\u25B2" : L"\u25BC", button, GetFont(), 0xFF808080,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void SComboView::OnLButtonDown(UINT flags, POINT point)
{
    SWindow::OnLButtonDown(flags, point);
    // Each press toggles the popup. The popup's watcher ignores presses over the combo, so this
    // toggle is the only reaction to them.
    if (IsDropped())
        CloseUp();
    else
        DropDown();
}

std::wstring SComboView::GetWindowText(BOOL raw)
{
    return edit_ ? edit_->GetWindowText(raw) : SWindow::GetWindowText(raw);
}

void SComboView::SetWindowText(const std::wstring& text)
{
    if (edit_)
        edit_->SetWindowText(text);
    else
        SWindow::SetWindowText(text);
}

bool SComboView::SetCurSel(int position)
{
    // Accepts -1 (no selection, empty text) up to the item count minus one; anything else, or
    // having no list yet, returns false and changes nothing.
    if (!list_ || position < -1 || position >= list_->GetItemCount())
        return false;
    const int old = GetCurSel();
    curSel_ = position;
    list_->SetSel(position);
    ILvAdapter* adapter = list_->GetAdapter();
    // The text is rewritten even for an unchanged index, which replaces anything typed with the
    // item's description.
    SetWindowText(position >= 0 && adapter ? adapter->getItemDesc(position) : std::wstring());
    // The event fires only on a real change, and after the text is updated.
    if (old != position) {
        EventCBSelChange e(this, position);
        FireEvent(e);
    }
    return true;
}

bool SComboView::OnEditNotify(EventRENotify* e)
{
    // Stops the edit's event from bubbling and fires a copy whose sender is the combo, so
    // subscribers get the combo's id and name.
    e->bubbleUp = false;
    EventRENotify mine(this, e->iNotify);
    FireEvent(mine);
    return true;
}

bool SComboView::OnListClick(EventItemPanel* e)
{
    // The popup closes before the selection changes, so selection handlers run with the list
    // hidden.
    CloseUp();
    SetCurSel(e->iItem);
    return true;
}

bool SComboView::IsDropped() const
{
    // A popup that exists but is hidden counts as closed.
    return dropDown_ && dropDown_->IsWindow() && ::IsWindowVisible(dropDown_->m_hWnd);
}

void SComboView::DropDown()
{
    if (!dropDown_ || IsDropped() || !GetContainer())
        return;
    // The popup's top-left is the combo's bottom-left corner mapped to the screen, with the
    // combo's width and dropHeight_ as height (200 unless set). HWND_TOPMOST with SWP_NOACTIVATE
    // puts it on top without taking activation from the host.
    const RECT rect = GetWindowRect();
    POINT origin = {rect.left, rect.bottom};
    ::ClientToScreen(GetContainer()->GetHostHwnd(), &origin);
    ::SetWindowPos(dropDown_->m_hWnd, HWND_TOPMOST, origin.x, origin.y, rect.right - rect.left, dropHeight_,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Scrolls the current choice into view as the list opens.
    if (list_ && list_->GetSel() >= 0)
        list_->EnsureVisible(list_->GetSel());
    // Repaints so the arrow glyph flips.
    Invalidate();
}

void SComboView::CloseUp()
{
    if (!IsDropped())
        return;
    dropDown_->ShowWindow(SW_HIDE);
    Invalidate();
}

}  // namespace soui
