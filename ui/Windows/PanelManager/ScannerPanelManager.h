// CScannerPanelManager: the operation window's "scanner" page. Switches the pages of its tab
// control "tab_scanner" and writes the connection panels and the received, uploaded and failed
// counters.
#pragma once

#include <functional>
#include <string>

#include <soui/STabCtrl.h>

#include "PanelManager/BasePanelManager.h"

class CScannerPanelManager : public CBasePanelManager {
public:
    // The pages of "tab_scanner".
    enum ScannerPage {
        kPageScannerInit = 0,
        kPageScannerInitFailed = 1,
        kPageChooseExam = 2,
        kPageChooseScanFolder = 3,
        kPageScanning = 4,
        kPageScannerResult = 5,
    };

    // Where the scan folder shown on the exam page comes from (the folder monitor's).
    void SetScanDirectorySource(std::function<std::wstring()> source) { m_scanDirectory = std::move(source); }

    HRESULT SelectScannerTab(int page);
    HRESULT ShowConnecting();
    HRESULT ShowConnectError();
    HRESULT ResetCounters();
    HRESULT SetCounters(int uploaded, int failed);
    HRESULT SetReceivedCount(int received);

    soui::STabCtrl* GetScannerTab() const;

private:
    HRESULT SetCount(LPCWSTR childName, int value);
    HRESULT ShowPanel(LPCWSTR childName, bool visible, bool redraw);

    std::function<std::wstring()> m_scanDirectory;
};
