// UI-thread tasks that the scanner layer posts and that belong to the manual-upload and reset
// operations of the controller. Until those are in place each does the least its callers need;
// their own file takes them over.
#include "UIImp.h"

#include "OperationDlg/OperationDlg.h"

HRESULT CUIImp::_UIThread_OnScanCancel()
{
    m_scannerScanning = false;
    return 0;
}

HRESULT CUIImp::_UIThread_RedrawOperationWindow()
{
    if (m_pOperationDlg && m_pOperationDlg->IsWindow())
        ::InvalidateRect(m_pOperationDlg->m_hWnd, nullptr, TRUE);
    return 0;
}
