// The batch path of the upload road: the client library announces the connection and the start of
// an upload task, and the images of the scan go up in batches from the batch cursor on. The client
// library never fires these notifications and no step sets the upload state to 2, so nothing
// enters this path in the program; the handlers are kept whole for the day it is.
#include "UIImp.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

// Names this file as the source in every assertion report it raises.
const wchar_t kSourceName[] = L"UIImp";
// Upload-road state that _UIThread_OnUploadFiles sets just before it posts a further automatic
// batch.
const int kBatchUploadState = 2;
// Upload-road state set once a manual selection has gone up, just before SendUploadEnd is asked
// for.
const int kEndingUploadState = 3;

}  // namespace

// Can be called on any thread the client library calls the sink from; it only logs and hands the
// status to the UI thread, and returns 0 whatever the status is.
HRESULT CUIImp::OnServerConnectNotify(int status)
{
    XLog(32, L"CUIImp 收到服务器连接或断开连接状态，状态码：%d", status);
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnServerConnectStatus, status));
    return 0;
}

// The task id is stored in the road here, on the calling thread, before the UI task runs, so
// StartUploadBatch reads it through BatchTaskId; the third argument is ignored.
HRESULT CUIImp::OnUploadStartNotify(int status, BSTR taskId, BSTR)
{
    // Copied with SysStringLen so the whole BSTR is kept; a null BSTR gives an empty id, which
    // _UploadThread_UploadBatch then refuses with E_INVALIDARG.
    const std::wstring id = taskId ? std::wstring(taskId, SysStringLen(taskId)) : std::wstring();
    m_road.SetBatchTaskId(id);
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadStart, status, id));
    return 0;
}

HRESULT CUIImp::_UIThread_OnUploadStart(int status, std::wstring)
{
    XLog(64, L"收到上传开始，线程ID:%d，主线程ID:%d", GetCurrentThreadId(), m_uiThreadId);
    // Off the UI thread the notification is dropped and 0 is returned.
    if (!CheckUIThread(L"_UIThread_OnUploadStart"))
        return 0;
    // Status 0 starts the batch; any other status closes the connections and shows the
    // connect-error panel instead.
    if (status == 0)
        return StartUploadBatch();
    PostCloseConnections();
    XLog(64, L"_UIThread_OnUploadStart失败，可能是网络连接问题");
    if (HasOperationWindow())
        m_pOperationDlg->ShowConnectErrorPanel();
    XLog(64, L"_UIThread_OnUploadStart显示上传数据面板");
    return 0;
}

// Collects the paths, packs them into one array item and posts it with the road's task id to the
// upload thread.
HRESULT CUIImp::StartUploadBatch()
{
    std::vector<std::wstring> paths;
    // A manual selection goes up whole, with no check on how many files it has.
    if (m_road.IsManual()) {
        paths = m_road.ManualFiles();
    } else {
        if (GetScanCounts().images == 0) {
            XLog(64, L"严重错误，点击了开始上传，但上传内容为空");
            OMBI_ASSERT_OUT(kSourceName, L"!m_imageList.empty()", L"nothing to upload");
            return E_FAIL;
        }
        // Only the images from the batch cursor on are sent, so batches already sent are not
        // repeated.
        paths = m_road.ImagesFrom(m_batchCursor);
        // With fewer than two images past the cursor nothing is posted and 0 is still returned;
        // with five images and the cursor at 4, one path comes back and no batch goes.
        if (paths.size() < 2)
            return 0;
        // Counters start from zero for the first automatic batch.
        if (HasOperationWindow())
            m_pOperationDlg->SetUploadCounters(0, 0);
    }
    CComPtr<IGeneralArray> item;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    // The creation result is not read; only a null array counts as failure.
    if (!item)
        return E_FAIL;
    for (const std::wstring& path : paths)
        item->AddString(path.c_str());
    PostWorkerTask(kUploadThread,
                   base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadBatch, item, m_road.BatchTaskId()));
    return 0;
}

// Runs on the upload thread; an empty task id, a null item or a missing client ends the call
// before anything is sent.
HRESULT CUIImp::_UploadThread_UploadBatch(CComPtr<IGeneralArray> item, std::wstring taskId)
{
    if (!item) {
        OMBI_ASSERT_OUT(kSourceName, L"item", L"no item");
        return E_INVALIDARG;
    }
    if (taskId.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!taskId.empty()", L"no task id");
        return E_INVALIDARG;
    }
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    CComPtr<IDataStruct> result;
    // The call's HRESULT and the returned record are not examined; 0 is returned once UploadFile
    // returns.
    m_pPaperOmbiClient->UploadFile(0, item, CComBSTR(taskId.c_str()), &result);
    return 0;
}

HRESULT CUIImp::OnUploadFilesNotify(int errorCode, BSTR filePath)
{
    const std::wstring path = filePath ? std::wstring(filePath, SysStringLen(filePath)) : std::wstring();
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadFiles, errorCode, path));
    return 0;
}

HRESULT CUIImp::_UIThread_OnUploadFiles(int status, std::wstring)
{
    if (!CheckUIThread(L"_UIThread_OnUploadFiles"))
        return 0;
    // Any nonzero code closes the connections and shows the error panel; no further batch is
    // posted.
    if (status != 0) {
        XLog(64, L"_UIThread_OnUploadFiles 上传文件失败，显示错误面板");
        PostCloseConnections();
        if (HasOperationWindow())
            m_pOperationDlg->ShowConnectErrorPanel();
        return 0;
    }
    XLog(32, L"_UIThread_OnUploadFiles 上传文件成功");
    if (m_road.IsManual()) {
        // Every chosen file went up in the one batch.
        const int files = static_cast<int>(m_road.ManualFiles().size());
        if (HasOperationWindow())
            m_pOperationDlg->SetUploadCounters(files, 0);
        XLog(64, L"全部任务上传完成了，向服务器提交上传结束请求");
        m_road.SetUploadState(kEndingUploadState);
        return SendUploadEnd();
    }
    // One is added per successful notification, whatever the number of images the batch held.
    m_road.AddUploaded(1);
    const ScanCounts counts = GetScanCounts();
    if (HasOperationWindow())
        m_pOperationDlg->SetUploadCounters(counts.uploaded, counts.failed);
    // Each success moves the cursor on by two, so from 0 the next batch starts at image 2.
    m_batchCursor += 2;
    const std::vector<std::wstring> rest = m_road.ImagesFrom(m_batchCursor);
    // With fewer than two images left nothing more is posted from here.
    if (rest.size() >= 2) {
        m_road.SetUploadState(kBatchUploadState);
        CComPtr<IGeneralArray> item;
        QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
        if (!item)
            return E_FAIL;
        for (const std::wstring& path : rest)
            item->AddString(path.c_str());
        PostWorkerTask(kUploadThread,
                       base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadBatch, item, m_road.BatchTaskId()));
    }
    return 0;
}

HRESULT CUIImp::_UIThread_ShowScannerResult()
{
    if (!CheckUIThread(L"_UIThread_ShowScannerResult"))
        return 0;
    // The road and the cursor are reset before the window check, so they are cleared even when no
    // operation window exists.
    m_road.SetUploadState(0);
    m_batchCursor = 0;
    m_road.SetUserCancelled(false);
    m_road.ClearOpenTaskId();
    if (!HasOperationWindow())
        return E_FAIL;
    return m_pOperationDlg->ShowScannerPage(5);
}

HRESULT CUIImp::PostShowScannerResult()
{
    // Reports only whether the task could be posted: 0 on success, E_FAIL otherwise.
    return PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowScannerResult)) ? 0 : E_FAIL;
}

HRESULT CUIImp::ForceScanEnd() { return CScannerMonitorController::GetInstance()->ForceScanEnd(); }

// Resets the road for the scan scope and posts the upload end when the road says it is ready; the
// batch cursor is left as it is.
HRESULT CUIImp::ClearImageList()
{
    bool stopReady = false;
    m_road.ResetUpload(UploadReset::kScan, &stopReady);
    if (stopReady)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
    return 0;
}

int CUIImp::GetFailedCount() { return GetScanCounts().failed; }
