/*
 * Drives the scanner page through children found by name with FindChild. SelectScannerTab switches
 * the "tab_scanner" control and, on the choose-exam page, writes the folder from the installed
 * source into the address link. The connecting panel and the connecting-error panel are sibling
 * windows: ShowConnecting and ShowConnectError each show one and hide the other, and both counter
 * setters hide both. Counters are written as decimal text. Each HRESULT call reports the name of a
 * missing host or child and returns E_FAIL.
 */
#include "PanelManager/ScannerPanelManager.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"

namespace {
const wchar_t kSource[] = L"ScannerPanelManager";
}

soui::STabCtrl* CScannerPanelManager::GetScannerTab() const
{
    soui::SWindow* tab = FindChild(L"tab_scanner");
    // The class check comes before the static_cast, so a window of another class that has this
    // name yields null rather than a wrong cast.
    return tab && tab->IsClass(soui::STabCtrl::GetClassName()) ? static_cast<soui::STabCtrl*>(tab) : nullptr;
}

HRESULT CScannerPanelManager::SelectScannerTab(int page)
{
    // Without a host, no child lookup is made.
    soui::STabCtrl* tab = GetHost() ? GetScannerTab() : nullptr;
    if (!tab) {
        OMBI_ASSERT_OUT(kSource, L"tab_scanner", L"no scanner tab");
        return E_FAIL;
    }
    tab->SetCurSel(page);
    if (page == kPageChooseExam) {
        soui::SWindow* address = FindChild(L"link_scanner_create_mission");
        if (!address) {
            OMBI_ASSERT_OUT(kSource, L"link_scanner_create_mission", L"no scan address");
            return E_FAIL;
        }
        // With no source installed, the link's text is cleared.
        address->SetWindowText(m_scanDirectory ? m_scanDirectory() : std::wstring());
    }
    return S_OK;
}

HRESULT CScannerPanelManager::ShowPanel(LPCWSTR childName, bool visible, bool redraw)
{
    soui::SWindow* panel = FindChild(childName);
    if (!panel) {
        OMBI_ASSERT_OUT(kSource, childName, L"no panel");
        return E_FAIL;
    }
    // The panel is set without its own update; it is repainted only when redraw is asked for.
    panel->SetVisible(visible ? TRUE : FALSE, FALSE);
    if (redraw)
        panel->Invalidate();
    return S_OK;
}

HRESULT CScannerPanelManager::ShowConnecting()
{
    if (!GetHost()) {
        OMBI_ASSERT_OUT(kSource, L"host", L"no host");
        return E_FAIL;
    }
    // A missing tab is reported but is not a failure; the panels are still switched.
    if (soui::STabCtrl* tab = GetScannerTab())
        tab->SetCurSel(kPageScanning);
    else
        OMBI_ASSERT_OUT(kSource, L"tab_scanner", L"no scanner tab");
    if (FAILED(ShowPanel(L"window_connecting", true, false)))
        return E_FAIL;
    return ShowPanel(L"window_connecting_error", false, false);
}

HRESULT CScannerPanelManager::ShowConnectError()
{
    if (!GetHost()) {
        OMBI_ASSERT_OUT(kSource, L"host", L"no host");
        return E_FAIL;
    }
    if (soui::STabCtrl* tab = GetScannerTab())
        tab->SetCurSel(kPageScanning);
    else
        OMBI_ASSERT_OUT(kSource, L"tab_scanner", L"no scanner tab");
    if (FAILED(ShowPanel(L"window_connecting", false, false)))
        return E_FAIL;
    // Only the error panel is repainted here.
    return ShowPanel(L"window_connecting_error", true, true);
}

HRESULT CScannerPanelManager::SetCount(LPCWSTR childName, int value)
{
    soui::SWindow* counter = FindChild(childName);
    if (!counter) {
        OMBI_ASSERT_OUT(kSource, childName, L"no counter");
        return E_FAIL;
    }
    // Sixteen characters hold any int, since "-2147483648" is eleven. The explicit terminator
    // covers the case where _snwprintf fills the buffer and writes none.
    wchar_t text[16];
    _snwprintf(text, 16, L"%d", value);
    text[15] = 0;
    counter->SetWindowText(text);
    return S_OK;
}

HRESULT CScannerPanelManager::ResetCounters()
{
    if (!GetHost()) {
        OMBI_ASSERT_OUT(kSource, L"host", L"no host");
        return E_FAIL;
    }
    // The first failing counter stops the chain, so the second is not written and the panels are
    // left as they were.
    if (FAILED(SetCount(L"text_upload_finished_count", 0)) || FAILED(SetCount(L"text_upload_failed_count", 0)))
        return E_FAIL;
    if (FAILED(ShowPanel(L"window_connecting", false, false)))
        return E_FAIL;
    return ShowPanel(L"window_connecting_error", false, false);
}

HRESULT CScannerPanelManager::SetCounters(int uploaded, int failed)
{
    if (!GetHost()) {
        OMBI_ASSERT_OUT(kSource, L"host", L"no host");
        return E_FAIL;
    }
    if (soui::STabCtrl* tab = GetScannerTab())
        tab->SetCurSel(kPageScanning);
    else
        OMBI_ASSERT_OUT(kSource, L"tab_scanner", L"no scanner tab");
    if (FAILED(SetCount(L"text_upload_finished_count", uploaded)) ||
        FAILED(SetCount(L"text_upload_failed_count", failed)))
        return E_FAIL;
    if (FAILED(ShowPanel(L"window_connecting", false, false)))
        return E_FAIL;
    return ShowPanel(L"window_connecting_error", false, false);
}

HRESULT CScannerPanelManager::SetReceivedCount(int received)
{
    if (!GetHost()) {
        OMBI_ASSERT_OUT(kSource, L"host", L"no host");
        return E_FAIL;
    }
    if (FAILED(SetCount(L"text_sacnner_recv_count", received)))
        return E_FAIL;
    // A received count of zero also zeroes the uploaded and failed counters through SetCounters.
    // That call also switches to the scanning page and hides both connection panels; any other
    // count leaves them alone.
    return received == 0 ? SetCounters(0, 0) : S_OK;
}
