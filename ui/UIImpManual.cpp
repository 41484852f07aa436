// The manual upload of chosen picture files, the resets behind the operation window's buttons, and
// the upload tasks that the scanner path posts. The bookkeeping is the upload road's; here the work
// is posted to the threads and the windows are told.
#include "UIImp.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TextEncoding.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

// Names this file as the source in every assertion report it raises.
const wchar_t kSourceName[] = L"UIImp";
// Text and caption of the message box that _UIThread_BeginUpload shows when the scan holds no
// images.
const wchar_t kNoImagesText[] = L"答题卡图片为空，不能上传";
const wchar_t kNoImagesCaption[] = L"提示";

// Logs the count and then each given-up page path; an empty list logs nothing.
void LogGivenUp(const std::vector<std::wstring>& pages)
{
    if (pages.empty())
        return;
    XLog(64, L"重置时放弃了%d张上传失败的图片", static_cast<int>(pages.size()));
    for (const std::wstring& page : pages)
        XLog(64, L"未上传的图片：%s", page.c_str());
}

}  // namespace

// ---- manual upload -----------------------------------------------------------------------------

HRESULT CUIImp::UploadManualFiles(const std::vector<std::string>& paths)
{
    // An item without files could only fail.
    if (paths.empty())
        return S_FALSE;
    // One array carries every chosen file; a failure here returns before the road is touched.
    CComPtr<IGeneralArray> item;
    HRESULT hr = QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    if (FAILED(hr) || !item) {
        OMBI_ASSERT_OUT(kSourceName, L"pArray", L"no array object");
        return FAILED(hr) ? hr : E_FAIL;
    }
    std::vector<std::wstring> manualFiles;
    manualFiles.reserve(paths.size());
    // Each path's bytes are taken as ANSI text and turned into a wide string through a buffer; a
    // failed buffer creation returns early and nothing is posted.
    for (const std::string& path : paths) {
        CComPtr<IGeneralBuffer> buffer;
        hr = QuarneBase::CreateObjectNative(CLSID_GeneralBuffer, IID_IGeneralBuffer, reinterpret_cast<void**>(&buffer));
        if (FAILED(hr) || !buffer) {
            OMBI_ASSERT_OUT(kSourceName, L"pBuffer", L"no buffer object");
            return FAILED(hr) ? hr : E_FAIL;
        }
        buffer->Append(reinterpret_cast<const BYTE*>(path.data()), static_cast<ULONG>(path.size()));
        CComBSTR wide;
        QuarneBase::TransformAnsiBufferToBSTR(buffer, &wide);
        // A null conversion still adds an empty entry, so the list and the item always hold the
        // same number of files.
        const std::wstring file = wide.m_str ? std::wstring(wide.m_str, wide.Length()) : std::wstring();
        manualFiles.push_back(file);
        item->AddString(file.c_str());
    }
    // The whole selection is one item of a task of its own, in the marking plan of now.
    if (!m_road.StartManualUpload(item, manualFiles)) {
        // Without a marking plan nothing is posted and the caller gets kNoMarkingPlan.
        XLog(64, L"没有选择考试，手动上传的%d个文件不上传", static_cast<int>(manualFiles.size()));
        return kNoMarkingPlan;
    }
    XLog(32, L"手动上传%d个文件", static_cast<int>(manualFiles.size()));
    // The same item handed to the road is posted to the upload thread.
    PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, item, 0));
    return 0;
}

// Shows the failed result, then restores the scanning page counters; the result of showing the
// failure is returned.
HRESULT CUIImp::_UIThread_ShowManualUploadFailed()
{
    if (!CheckUIThread(L"_UIThread_ShowManualUploadFailed"))
        return 0;
    if (!HasOperationWindow())
        return E_FAIL;
    const HRESULT shown = m_pOperationDlg->ShowUploadFailedResult();
    ShowScanningPageCounters();
    return shown;
}

// ---- resets ------------------------------------------------------------------------------------

HRESULT CUIImp::ResetUpload(UploadReset scope)
{
    bool stopReady = false;
    // The road reports the failed pages it drops, and whether an upload end can be sent, in a
    // single call.
    LogGivenUp(m_road.ResetUpload(scope, &stopReady));
    // The scanner's scan goes on unless the teacher cancelled it.
    if (scope == UploadReset::kScan)
        m_scannerScanning = false;
    // The batch cursor goes back to 0 whatever the scope, so a later batch starts from the first
    // image.
    m_batchCursor = 0;
    XLog(32, L"CUIImp::ResetUpload成功上传的数量被置为0");
    // The tasks of before still end on the server with what went up.
    if (stopReady)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
    return 0;
}

// The reset happens even when no operation window exists; only the switch to the home tab needs
// one.
HRESULT CUIImp::ResetUploadAndGoHome()
{
    ResetUpload(UploadReset::kScan);
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->SwitchMainTab(COperationDlg::kPageHome);
    return 0;
}

HRESULT CUIImp::RetryAllUploads()
{
    // The road and the cursor are reset before the UI-loop check, so without a loop E_FAIL comes
    // back with the state already cleared.
    m_road.PrepareRetryAll();
    m_scannerScanning = false;
    m_batchCursor = 0;
    // The failure page's retry sends the pictures chosen by hand; the scanning page keeps its
    // scan's counters.
    XLog(32, L"重试全部，成功上传的数量被置为0");
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    // The failed items go up again; clearing the counters alone would leave them unsent.
    return PostRetryFailedUploads();
}

// Unlike ResetUpload, this leaves m_scannerScanning and the batch cursor as they are.
HRESULT CUIImp::CancelScanResult()
{
    bool stopReady = false;
    LogGivenUp(m_road.ResetUpload(UploadReset::kScan, &stopReady));
    if (stopReady)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    // The panel is reset on the UI thread through _UIThread_ResetScannerPanel.
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ResetScannerPanel));
    return 0;
}

HRESULT CUIImp::_UIThread_ResetScannerPanel()
{
    if (!CheckUIThread(L"_UIThread_ResetScannerPanel"))
        return 0;
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (!m_pOperationDlg->IsWindow()) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg->IsWindow()", L"no operation window");
        return E_FAIL;
    }
    // The counters are zeroed before the scanner page and the home tab are shown.
    m_pOperationDlg->SetReceivedCount(0);
    m_pOperationDlg->SetUploadCounters(0, 0);
    m_pOperationDlg->ShowScannerPage(0);
    m_pOperationDlg->SwitchMainTab(COperationDlg::kPageHome);
    return 0;
}

// ---- the scanner path --------------------------------------------------------------------------

HRESULT CUIImp::BeginUploadScanned()
{
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    // The check for images and the connect happen on the UI thread.
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_BeginUpload));
    return 0;
}

HRESULT CUIImp::_UIThread_BeginUpload()
{
    if (!CheckUIThread(L"_UIThread_BeginUpload"))
        return 0;
    // With no images a message box is shown, owned by the operation window when there is one, and
    // 0 is returned without connecting.
    if (GetScanCounts().images == 0) {
        GetSystemDialogs()->ShowMessageBox(m_pOperationDlg ? m_pOperationDlg->m_hWnd : nullptr, kNoImagesText,
                                           kNoImagesCaption, MB_OK);
        return 0;
    }
    return ConnectUploadServer(m_machineId);
}

HRESULT CUIImp::_UIThread_RedrawOperationWindow()
{
    if (!m_pOperationDlg || !m_pOperationDlg->IsWindow()) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    ::InvalidateRect(m_pOperationDlg->m_hWnd, nullptr, TRUE);
    return 0;
}

HRESULT CUIImp::_UIThread_OnScanCancel()
{
    // The state is reset before the thread check, so a call from another thread still clears it;
    // only the window is left alone.
    m_scannerScanning = false;
    bool stopReady = false;
    LogGivenUp(m_road.ResetUpload(UploadReset::kScan, &stopReady));
    m_batchCursor = 0;
    XLog(32, L"取消扫描，成功上传的数量被置为0");
    if (stopReady)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
    if (GetCurrentThreadId() != m_uiThreadId) {
        XLog(64, L"_UIThread_OnScanCancel非UI线程更新界面，可能引起崩溃");
        return 0;
    }
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->SwitchMainTab(COperationDlg::kPageHome);
    return 0;
}
