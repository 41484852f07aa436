/*
 * Tab control whose pages are its STabPage children, counted by class so that other children are
 * skipped; only the page at curSel_ is left visible. While loading, curSel is stored unchecked;
 * CreateChildren validates it once the pages exist. After that, SetCurSel refuses indices that
 * have no page.
 */
#include "soui/STabCtrl.h"

#include "soui/SUtils.h"

namespace soui {

HRESULT STabCtrl::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"curSel") {
        if (loading)
            curSel_ = ParseInt(value, 0);
        else
            SetCurSel(ParseInt(value, 0));
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, loading);
}

BOOL STabCtrl::CreateChildren(pugi::xml_node node)
{
    SWindow::CreateChildren(node);
    // An invalid selection falls back to the first page, or to -1 when there are no pages, in
    // which case ShowOnly hides every page.
    if (curSel_ < 0 || curSel_ >= GetItemCount())
        curSel_ = GetItemCount() > 0 ? 0 : -1;
    ShowOnly(curSel_);
    return TRUE;
}

int STabCtrl::GetItemCount() const
{
    int count = 0;
    for (int i = 0; i < GetChildrenCount(); ++i) {
        if (GetChild(i)->IsClass(STabPage::GetClassName()))
            ++count;
    }
    return count;
}

// index counts pages only, so -1 or any index past the last page returns nullptr; each call scans
// the children linearly.
STabPage* STabCtrl::GetItem(int index) const
{
    int page = 0;
    for (int i = 0; i < GetChildrenCount(); ++i) {
        SWindow* child = GetChild(i);
        if (!child->IsClass(STabPage::GetClassName()))
            continue;
        if (page++ == index)
            return static_cast<STabPage*>(child);
    }
    return nullptr;
}

bool STabCtrl::SetCurSel(int index)
{
    // A rejected index leaves both curSel_ and page visibility unchanged.
    if (!GetItem(index))
        return false;
    curSel_ = index;
    ShowOnly(index);
    return true;
}

// The first page whose name matches exactly wins.
bool STabCtrl::SetCurSel(const std::wstring& pageName)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItem(i)->GetName() == pageName)
            return SetCurSel(i);
    }
    return false;
}

std::wstring STabCtrl::GetProbeText()
{
    STabPage* page = GetItem(curSel_);
    // Gives for example "page=1:" followed by the page name; with no page at curSel_ the name part
    // is empty.
    return L"page=" + std::to_wstring(curSel_) + L":" + (page ? page->GetName() : std::wstring());
}

void STabCtrl::ShowOnly(int index)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        STabPage* page = GetItem(i);
        // IsVisible(FALSE) checks only the page's own flag; SetVisible is called only for pages
        // whose flag must change.
        if (page->IsVisible(FALSE) != (i == index))
            page->SetVisible(i == index ? TRUE : FALSE);
    }
    Invalidate();
}

}  // namespace soui
