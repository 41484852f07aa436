// The backup folder that the upload road copies each scan into: the signed-in account's, as the
// process's settings store holds it. Safe on any thread.
#include "OperationDlg/OperationDlg.h"

#include "Settings/SettingsStore.h"

HRESULT COperationDlg::GetScannerTempFolder(std::string& folder)
{
    folder = m_controller->GetSettingsStore()->GetBackupFolder(m_account);
    return folder.empty() ? E_FAIL : S_OK;
}
