// The controller's side of the TWAIN scan session (Twain/TwainScanSession.h): what the session
// asks of it on ScannerThread, and the UI-thread handlers of the scan's outcomes. The session's
// pages and the scan's start, cancel and end go to the upload controller. Nothing in the program
// starts this road; the folder monitor is the scanning road in use.
#include "UIImp.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "OperationDlg/OperationDlg.h"
#include "UIHelpCallback/UIHelpCallback.h"
#include "XLog.h"

namespace {
const wchar_t kSourceName[] = L"UIImp";
}  // namespace

bool CUIImp::PostScannerTask(base::Task* task, int64_t delayMs)
{
    return PostWorkerTask(kScannerThread, task, delayMs);
}

HRESULT CUIImp::PrepareTwainScan(std::string& folder, HWND& parent)
{
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_upload.GetScannerTempFolder(folder);
    parent = m_hWnd;
    return S_OK;
}

void CUIImp::OnTwainSourceSelecting(bool selecting) { m_scannerSourceSelecting = selecting; }

void CUIImp::OnTwainSourceNotSelected(int lastError, bool accepted)
{
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnCancelSelectScannerSource, lastError, accepted));
}

void CUIImp::OnTwainScanInitFailed()
{
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnScannerInitFailed));
}

void CUIImp::OnTwainScanStarted() { m_upload.OnScannerScanStarted(); }

void CUIImp::OnTwainScanCancelled()
{
    // A cancel of the scanner concerns the scanner's own pages only: its scan, when one runs, ends
    // here as its end would end it (its task shows nowhere, and nothing of it is given up). The
    // watched folder's pages, and their failures waiting for the retry, are not the scanner's: a
    // closed source selection, for one, leaves the upload as it is.
    if (m_upload.IsScannerScanning()) {
        XLog(64, L"扫描仪取消了扫描，结束扫描仪的扫描");
        m_upload.OnScannerScanFinished();
    }
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnTwainScanCancelled));
}

HRESULT CUIImp::_UIThread_OnTwainScanCancelled()
{
    if (!CheckUIThread(L"_UIThread_OnTwainScanCancelled"))
        return 0;
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (m_pOperationDlg->IsWindow())
        m_pOperationDlg->SwitchMainTab(0);
    return 0;
}

void CUIImp::OnTwainImagesTransferred()
{
    const int count = m_upload.GetScanCounts().images;
    XLog(64, L"共收到%d张图片", count);
    _UIThread_OnScanFinished(count);
}

HRESULT CUIImp::_UIThread_OnScanFinished(int count)
{
    m_scannerSourceSelecting = false;
    m_upload.OnScannerScanFinished();
    XLog(64, L"结束扫描处理，共扫描%d张图片，耗时：%d秒", count, m_twainSession.SecondsSinceScanStart());
    if (GetCurrentThreadId() != m_uiThreadId) {
        XLog(64, L"_UIThread_OnScanFinished非UI线程更新界面，可能引起崩溃");
        OMBI_ASSERT_OUT(kSourceName, L"UI thread", L"not on the UI thread");
        return 0;
    }
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_twainSession.ReleaseScanner();
    m_pOperationDlg->ShowScannerPage(4);
    if (count == 0) {
        XLog(64, L"扫描到的答案卡图像数量为0，请重新扫描");
        m_pOperationDlg->SwitchMainTab(0);
    } else {
        m_pOperationDlg->SetUploadingTipText(true);
    }
    return 0;
}

HRESULT CUIImp::_UIThread_OnCancelSelectScannerSource(int, bool accepted)
{
    m_twainSession.ReleaseScanner();
    if (!CheckUIThread(L"_UIThread_OnCancelSelectScannerSource"))
        return 0;
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (m_pOperationDlg->IsWindow())
        m_pOperationDlg->SwitchMainTab(0);
    if (!accepted)
        UIToastCallback::GetInstance()->ShowToast(L"不支持的扫描仪设备，请重新选择!", L"错误");
    if (m_pOperationDlg->IsWindow())
        ::InvalidateRect(m_pOperationDlg->m_hWnd, nullptr, TRUE);
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    m_uiLoopProxy->PostDelayedTask(base::NewRunnableMethod(this, &CUIImp::_UIThread_RedrawOperationWindow), 200);
    return 0;
}

HRESULT CUIImp::_UIThread_OnScannerInitFailed()
{
    m_twainSession.ReleaseScanner();
    if (!CheckUIThread(L"_UIThread_OnScannerInitFailed"))
        return 0;
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (m_pOperationDlg->IsWindow())
        m_pOperationDlg->ShowScannerPage(1);
    return 0;
}
