/*
 * Makes a composite list item behave as one clickable unit. Hit tests fall to the panel unless
 * they land in a control that takes its own input. The item's own click, hover and leave become
 * item events, sent to its subscribers and then to the owning list. Events raised by inner
 * controls pass through the panel's subscribers before reaching the list, and mouse wheel messages
 * go straight to the list.
 */
#include "soui/SItemPanel.h"

#include "soui/STileView.h"

namespace soui {

namespace {

// Controls inside an item that take their own clicks.
bool TakesOwnInput(const SWindow* window)
{
    static const wchar_t* const classes[] = {L"button", L"imgbtn", L"check", L"radio", L"link", L"edit",
                                             L"comboview", L"spinButton"};
    for (const wchar_t* name : classes) {
        if (window->IsClass(name))
            return true;
    }
    return false;
}

void Adopt(SWindow* owner, SWindow* window)
{
    // Children that already have an owner keep it, but their descendants are still visited.
    for (int i = 0; i < window->GetChildrenCount(); ++i) {
        SWindow* child = window->GetChild(i);
        if (!child->GetOwner())
            child->SetOwner(owner);
        Adopt(owner, child);
    }
}

}  // namespace

void SItemPanel::AdoptDescendants()
{
    Adopt(this, this);
}

SWindow* SItemPanel::SwndFromPoint(POINT point)
{
    SWindow* hit = SWindow::SwndFromPoint(point);
    if (!hit || hit == this)
        return hit;
    // Walks from the hit control up to the panel, so a plain label inside the item yields the
    // panel itself.
    for (SWindow* window = hit; window && window != this; window = window->GetParent()) {
        if (TakesOwnInput(window))
            return window == hit ? hit : window;
    }
    return this;
}

BOOL SItemPanel::FireEvent(EventArgs& e)
{
    if (e.sender == this)
        return SWindow::FireEvent(e);
    // An event of a control inside: this item's subscribers, then the list.
    GetEventSet()->FireEvent(e);
    if (!e.bubbleUp)
        return e.handled != 0;
    // A command from an inner control also counts as a click on the item.
    if (e.id == EVT_CMD)
        FireItemEvent(EVT_ITEMPANEL_CLICK);
    return list_ ? list_->FireEvent(e) : e.handled != 0;
}

BOOL SItemPanel::ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_MOUSEWHEEL && list_)
        return list_->ProcessSwndMessage(message, wParam, lParam, result);
    return SWindow::ProcessSwndMessage(message, wParam, lParam, result);
}

void SItemPanel::OnClick()
{
    FireItemEvent(EVT_ITEMPANEL_CLICK);
}

void SItemPanel::OnMouseHover(UINT, POINT)
{
    ModifyState(WndState_Hover, 0, TRUE);
    FireItemEvent(EVT_ITEMPANEL_HOVER);
}

void SItemPanel::OnMouseLeave()
{
    ModifyState(0, WndState_Hover, TRUE);
    FireItemEvent(EVT_ITEMPANEL_LEAVE);
}

void SItemPanel::FireItemEvent(int eventId)
{
    EventItemPanel e(this, eventId, this, position_);
    GetEventSet()->FireEvent(e);
    if (e.bubbleUp && list_)
        list_->OnItemEvent(eventId, this);
}

}  // namespace soui
