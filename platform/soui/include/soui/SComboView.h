// "comboview": a text box with a drop-down list of an adapter's items. Child elements:
//   <editstyle .../>   the attributes of the text box (its name, cueText, readOnly, ...)
//   <liststyle .../>   the attributes of the list (colorBkgnd, marginSize, ...)
//   <template ...>     the item template of the list (see STileView)
// Attributes: dropHeight (the list's height, 200 by default), curSel, btnSkin (the arrow at
// the right end, as wide as the control is high; without it the kit draws an arrow).
//
// The list opens in a window of its own under the control when the arrow is clicked. Picking an
// item selects it; a selection puts the adapter's item description into the text box and fires
// EVT_CB_SELCHANGE when it changed (also when set from code). The text box's change notices
// come from the combo view itself (EVT_RE_NOTIFY with the combo view as sender).
#pragma once

#include "soui/SHostWnd.h"
#include "soui/SRichEdit.h"
#include "soui/STileView.h"

#include <memory>

namespace soui {

class SComboView : public SWindow {
    KIT_CLASS_NAME(SComboView, SWindow, L"comboview")
public:
    SComboView();
    ~SComboView() override;

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    BOOL CreateChildren(pugi::xml_node node) override;
    std::wstring GetWindowText(BOOL raw = FALSE) override;
    void SetWindowText(const std::wstring& text) override;

    STileView* GetListView() const { return list_; }
    SRichEdit* GetEditCtrl() const { return edit_; }
    int GetCount() const { return list_ ? list_->GetItemCount() : 0; }
    int GetCurSel() const { return curSel_ < GetCount() ? curSel_ : -1; }
    // -1 clears the selection and the text; false for a position the list does not have.
    bool SetCurSel(int position);

    void DropDown();
    void CloseUp();
    bool IsDropped() const;

protected:
    void OnDestroy() override;
    void OnSize(UINT type, SIZE size) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnClick() override {}
    void OnPaint(SRenderTarget* target) override;

private:
    bool OnEditNotify(EventRENotify* e);
    bool OnListClick(EventItemPanel* e);
    RECT ButtonRect() const;

    SRichEdit* edit_ = nullptr;
    STileView* list_ = nullptr;
    std::unique_ptr<STileView> detachedList_;  // the list while there is no host window
    std::unique_ptr<SHostWnd> dropDown_;
    int dropHeight_ = 200;
    int initialSel_ = -1;
    int curSel_ = -1;
    SSkinObjBase* buttonSkin_ = nullptr;
};

}  // namespace soui
