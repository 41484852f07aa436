// Placeholder of the operation window's settings read that the upload road uses for its
// backups, until the settings part of the operation window provides it: the settings' default
// backup folder.
#include "OperationDlg/OperationDlg.h"

#include "PathHelper.h"

// Placeholder: replaced by the operation window's settings.
HRESULT COperationDlg::GetScannerTempFolder(std::string& folder)
{
    const std::string temp = GetTempDir();
    if (temp.empty())
        return E_FAIL;
    folder = temp + "OmbiFolder\\ScannerInput\\";
    return S_OK;
}
