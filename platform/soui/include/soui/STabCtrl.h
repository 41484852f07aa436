// "tabctrl": a stack of "page" children of which one is shown at a time. It draws no tab
// header: programs switch pages themselves with SetCurSel (by index or by page name).
// Attribute: curSel (the page shown first, 0 when absent).
#pragma once

#include "soui/SWindow.h"

namespace soui {

// "page": one page of a tab control; it fills the tab control unless it has a pos.
class STabPage : public SWindow {
    KIT_CLASS_NAME(STabPage, SWindow, L"page")
};

class STabCtrl : public SWindow {
    KIT_CLASS_NAME(STabCtrl, SWindow, L"tabctrl")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    BOOL CreateChildren(pugi::xml_node node) override;

    int GetItemCount() const;
    STabPage* GetItem(int index) const;
    // Shows the page and hides the others; false for an index or name that names no page.
    bool SetCurSel(int index);
    bool SetCurSel(const std::wstring& pageName);
    int GetCurSel() const { return curSel_; }
    // "page=N:name" for the probe.
    std::wstring GetProbeText() override;

private:
    void ShowOnly(int index);
    int curSel_ = 0;
};

}  // namespace soui
