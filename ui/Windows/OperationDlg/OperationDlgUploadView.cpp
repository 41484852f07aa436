// What the upload controller shows through the operation window: its named pages on the window's
// tab pages, a message box over the window, a toast, and the backup folder of the account's
// settings.
#include "OperationDlg/OperationDlg.h"

#include "Settings/SettingsStore.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TextEncoding.h"
#include "UIHelpCallback/UIHelpCallback.h"

namespace {

int TabPageOf(MainTab tab)
{
    switch (tab) {
    case MainTab::kHome:
        return COperationDlg::kPageHome;
    case MainTab::kScanner:
        return COperationDlg::kPageScanner;
    case MainTab::kResult:
        break;
    }
    return COperationDlg::kPageResult;
}

int ScannerTabPageOf(ScannerPage page)
{
    switch (page) {
    case ScannerPage::kInit:
        return CScannerPanelManager::kPageScannerInit;
    case ScannerPage::kInitFailed:
        return CScannerPanelManager::kPageScannerInitFailed;
    case ScannerPage::kChooseExam:
        return CScannerPanelManager::kPageChooseExam;
    case ScannerPage::kChooseFolder:
        return CScannerPanelManager::kPageChooseScanFolder;
    case ScannerPage::kScanning:
        return CScannerPanelManager::kPageScanning;
    case ScannerPage::kResult:
        break;
    }
    return CScannerPanelManager::kPageScannerResult;
}

}  // namespace

bool COperationDlg::IsOpen() { return IsWindow() != FALSE; }

void COperationDlg::RestoreWindow() { ShowWindow(SW_SHOWNORMAL); }

HRESULT COperationDlg::ShowMainTab(MainTab tab) { return SwitchMainTab(TabPageOf(tab)); }

HRESULT COperationDlg::ShowScannerPage(ScannerPage page) { return ShowScannerPage(ScannerTabPageOf(page)); }

HRESULT COperationDlg::ShowPlanError() { return ShowCreatePlanError(); }

void COperationDlg::ShowMessage(const std::wstring& text, const std::wstring& caption)
{
    GetSystemDialogs()->ShowMessageBox(m_hWnd, text, caption, MB_OK);
}

void COperationDlg::ShowToast(const std::wstring& text, const std::wstring& title)
{
    UIToastCallback::GetInstance()->ShowToast(text.c_str(), title.c_str());
}

HRESULT COperationDlg::GetScannerTempFolder(std::string& folder)
{
    folder = m_controller->GetSettingsStore()->GetBackupFolder(m_account);
    return folder.empty() ? E_FAIL : S_OK;
}

std::wstring COperationDlg::GetBackupFolder()
{
    std::string folder;
    if (FAILED(GetScannerTempFolder(folder)))
        return std::wstring();
    return AnsiToWide(folder);
}
