// One item of a list control: a panel of controls built from the list's item template. Plain
// texts, pictures and panels inside it belong to the item (the mouse goes through them to the
// item); buttons, links, check boxes and text boxes inside it take their own clicks.
//
// Events of the controls inside pass the item first (its subscribers may clear bubbleUp), then
// the list: a command that reaches the item unstopped counts as a click on the item.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class STileView;

class SItemPanel : public SWindow {
    KIT_CLASS_NAME(SItemPanel, SWindow, L"itemPanel")
public:
    SItemPanel(STileView* list, int position) : list_(list), position_(position) {}

    int GetItemIndex() const { return position_; }
    STileView* GetList() const { return list_; }
    // Makes this item the owner of the controls inside it that have none.
    void AdoptDescendants();

    SWindow* SwndFromPoint(POINT point) override;
    BOOL FireEvent(EventArgs& e) override;
    BOOL ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void OnClick() override;
    void OnMouseHover(UINT flags, POINT point) override;
    void OnMouseLeave() override;

private:
    // Fires an item event at this item's subscribers, then, unless stopped, at the list.
    void FireItemEvent(int eventId);

    STileView* list_;
    int position_;
};

}  // namespace soui
