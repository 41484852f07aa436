// The entry points of a scan's upload road: from the teacher's start of a scan to the result page.
// The folder monitor hands every new image over, the road (UploadRoad/) pairs the images into
// items, tells which upload thread takes each item and makes the attempts, and the end command
// closes the task. Here the work is posted to the threads and the results reach the windows, which
// are touched only on the UI thread.
#include "UIImp.h"
#include "TextEncoding.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

const wchar_t kSourceName[] = L"UIImp";

}  // namespace

// ---- state -------------------------------------------------------------------------------------

void CUIImp::SetPlan(const std::wstring& planId, const std::wstring& accessUrl) { m_road.SetPlan(planId, accessUrl); }

std::wstring CUIImp::GetPlanId() { return m_road.PlanId(); }

std::wstring CUIImp::GetPlanAccessUrl() { return m_road.PlanAccessUrl(); }

std::wstring CUIImp::GetTaskId() { return m_road.CurrentTaskId(); }

std::string CUIImp::GetTicketCopy()
{
    base::AutoLock hold(m_uploadLock);
    return m_ticket;
}

int CUIImp::GetUploadState() { return m_road.UploadState(); }

size_t CUIImp::GetFailedItemCount() { return m_road.FailedItemCount(); }

ScanCounts CUIImp::GetScanCounts() { return m_road.Counts(); }

int CUIImp::GetPendingImageCount()
{
    const ScanCounts counts = m_road.Counts();
    return counts.images - counts.uploaded;
}

HRESULT CUIImp::CollectPendingImagePaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& pending)
{
    m_road.CollectUnknownPaths(paths, pending);
    return 0;
}

std::set<std::wstring> CUIImp::GetUnsentImagePaths() { return m_road.UnsentPages(); }

bool CUIImp::HasOperationWindow() const { return m_pOperationDlg && m_pOperationDlg->IsWindow(); }

HRESULT CUIImp::InitUploadForTest(IThinOmbiClient* client, const std::string& machineId, const std::string& ticket)
{
    if (!client)
        return E_INVALIDARG;
    m_uiThreadId = GetCurrentThreadId();
    m_uiLoopProxy = base::MessageLoopProxy::current();
    if (!m_uiLoopProxy)
        return E_FAIL;
    if (!m_hWnd)
        CreateHiddenWindow();
    client->AddRef();
    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->Release();
    m_pPaperOmbiClient = client;
    m_machineId = machineId;
    m_road.SetClient(m_pPaperOmbiClient, m_machineId);
    m_road.SetTicket(ticket);
    {
        base::AutoLock hold(m_uploadLock);
        m_ticket = ticket;
    }
    SetSinkHandlers();
    m_pPaperOmbiClient->RegisterCallback(m_sink.GetInterface());
    StartWorkerThreads();
    AttachScanMonitor();
    return 0;
}

void CUIImp::AttachScanMonitor()
{
    if (m_scanMonitorAttached)
        return;
    m_scanMonitorAttached = true;
    CScannerMonitorController* monitor = CScannerMonitorController::GetInstance();
    monitor->SetHost(this);
    monitor->StartTimer();
}

// ---- the start of a scan -----------------------------------------------------------------------

HRESULT CUIImp::StartScan()
{
    // The scan before ends as the end of a scan would end it: nothing of it is dropped.
    CUploadRoad::Dispatch lone;
    const bool stopReady = m_road.ResetScan(&lone);
    if (lone.item)
        DispatchScanItem(lone);
    if (stopReady)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
    m_batchCursor = 0;
    m_scannerScanning = false;
    m_scannerSourceSelecting = false;
    XLog(32, L"开始扫描，成功上传的数量被置为0");
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (!m_pOperationDlg->IsWindow()) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg->IsWindow()", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowScannerPage(2);
    return 0;
}

HRESULT CUIImp::StartMonitorFolder(const wchar_t* folder)
{
    if (!folder) {
        OMBI_ASSERT_OUT(kSourceName, L"folder", L"no scan folder");
        return E_INVALIDARG;
    }
    // The monitor's timer decides the end of every scan; it runs from the first scan on.
    AttachScanMonitor();
    PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_UIThread_RetryUpload, std::wstring(folder)));
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowMonitorCancelButton(true);
    return 0;
}

HRESULT CUIImp::_UIThread_RetryUpload(std::wstring folder)
{
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    CScannerMonitorController::GetInstance()->StartMonitor(this, folder);
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUpdateScanImageCount, GetScanCounts().images));
    if (ConnectUploadServer(m_machineId) < 0) {
        XLog(64, L"CUIImp::_UIThread_RetryUpload连接服务器失败");
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnServerConnectStatus, 1));
    }
    return 0;
}

HRESULT CUIImp::ConnectUploadServer(const std::string& machineId)
{
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (!m_pOperationDlg->IsWindow()) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg->IsWindow()", L"no operation window");
        return E_FAIL;
    }
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowConnectingPanel));
    PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_ConnectServer, machineId));
    return 0;
}

HRESULT CUIImp::_UploadThread_ConnectServer(std::string machineId)
{
    XLog(32, L"上传线程开始连接服务器上传文件，线程ID:%d", GetCurrentThreadId());
    const std::string ticket = GetTicketCopy();
    if (machineId.empty() || ticket.empty()) {
        XLog(64, L"_UploadThread_ConnectServer userid为空或者ticketId为空，连接失败");
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnServerConnectStatus, 1));
        OMBI_ASSERT_OUT(kSourceName, L"!machineId.empty() && !ticket.empty()", L"no user id or ticket");
        return E_FAIL;
    }
    if (!m_pPaperOmbiClient)
        return E_FAIL;
    int result = -1;
    const HRESULT hr = m_pPaperOmbiClient->ConnectServer(machineId.c_str(), ticket.c_str(), &result);
    if (FAILED(hr) || result != 0) {
        XLog(64, L"连接服务器失败，_UploadThread_ConnectServer");
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnServerConnectStatus, 1));
    } else {
        XLog(64, L"调用连接服务器函数成功，_UploadThread_ConnectServer");
    }
    return 0;
}

HRESULT CUIImp::_UIThread_OnServerConnectStatus(_paper_status status)
{
    if (!CheckUIThread(L"_UIThread_OnServerConnectStatus"))
        return 0;
    if (status != 0) {
        XLog(64, L"连接服务器失败，显示错误面板");
        if (!m_pOperationDlg) {
            OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
            return E_FAIL;
        }
        if (!m_pOperationDlg->IsWindow()) {
            OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg->IsWindow()", L"no operation window");
            return E_FAIL;
        }
        m_pOperationDlg->ShowConnectErrorPanel();
        PostCloseConnections();
        return 0;
    }
    const int state = GetUploadState();
    XLog(32, L"连接服务器成功，当前上传状态为：%d", state);
    switch (state) {
    case 0:
        XLog(32, L"服务器连接上，状态为初始化状态，成功数量被清0");
        if (!m_pOperationDlg) {
            OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
            return E_FAIL;
        }
        if (!m_pOperationDlg->IsWindow()) {
            OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg->IsWindow()", L"no operation window");
            return E_FAIL;
        }
        m_pOperationDlg->SetUploadCounters(0, 0);
        break;
    case 2:
        StartUploadBatch();
        break;
    case 3:
        // The end's acknowledgement is awaited.
        break;
    default:
        XLog(64, L"_UIThread_OnServerConnectStatus当前上传状态错误:%d", state);
        break;
    }
    return 0;
}

// ---- images and items --------------------------------------------------------------------------

HRESULT CUIImp::OnImageSaved(const ImageSaveRecord& record)
{
    if (!m_pOperationDlg)
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_HideScanningTips));

    if (!record.end && !m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    int count = 0;
    CUploadRoad::Dispatch dispatch;
    switch (m_road.AddImage(record, &count, &dispatch)) {
    case CUploadRoad::kCancelled:
        XLog(64, L"用户点击了取消扫描");
        return 0;
    case CUploadRoad::kEndRecord: {
        const ScanCounts counts = m_road.Counts();
        if (counts.images == counts.uploaded)
            XLog(64, L"共收到%d张图片", counts.images);
        // The scanner's own end of a scan: no folder is watched for its pages, so its task ends
        // here, a last page without a partner going up alone.
        if (m_scannerScanning) {
            m_scannerScanning = false;
            UploadUnpairedImage();
            SendUploadEnd();
        }
        return 0;
    }
    case CUploadRoad::kAdded:
        break;
    }
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUpdateScanImageCount, count));
    if (dispatch.item)
        DispatchScanItem(dispatch);
    return 0;
}

void CUIImp::DispatchScanItem(const CUploadRoad::Dispatch& dispatch)
{
    static const WorkerThread threads[] = {kUploadThread, kUploadThread2, kUploadThread3};
    PostWorkerTask(threads[dispatch.thread],
                   base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, dispatch.item, dispatch.channel),
                   dispatch.delayMs);
}

bool CUIImp::UploadUnpairedImage()
{
    CUploadRoad::Dispatch dispatch;
    std::wstring path;
    if (!m_road.TakeUnpairedImage(&dispatch, &path))
        return false;
    XLog(64, L"扫描结束时剩余一张未配对的图片，单独上传：%s", path.c_str());
    DispatchScanItem(dispatch);
    return true;
}

HRESULT CUIImp::_UIThread_OnUpdateScanImageCount(int count)
{
    if (!CheckUIThread(L"_UIThread_OnUpdateScanImageCount"))
        return 0;
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowScannerPage(4);
    m_pOperationDlg->SetReceivedCount(count);
    return 0;
}

HRESULT CUIImp::_UploadThread_UploadWithRetry(CComPtr<IGeneralArray> item, int channel)
{
    if (!item) {
        OMBI_ASSERT_OUT(kSourceName, L"item", L"no item");
        return E_INVALIDARG;
    }
    const int errorCode = m_road.UploadWithRetry(item, channel);
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadFileResult, errorCode, std::wstring(), item));
    return 0;
}

HRESULT CUIImp::_UploadThread_UploadItem(IGeneralArray* item, int* errorCode, int channel)
{
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    return m_road.UploadItem(item, errorCode, channel);
}

HRESULT CUIImp::_UIThread_OnUploadFileResult(int errorCode, std::wstring path, CComPtr<IGeneralArray> item)
{
    if (!CheckUIThread(L"_UIThread_OnUploadFileResult"))
        return 0;
    const CUploadRoad::ItemOutcome outcome = m_road.OnItemOutcome(item, errorCode);
    if (outcome.readyToStop)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
    if (outcome.retired) {
        // An item of a scan the teacher left or cancelled: it counts for its own task, never for
        // the counters shown now.
        XLog(64, L"收到重置之前的上传结果，不计入当前数量，错误码：%d", errorCode);
        return 0;
    }
    // The scanning page counts its own scan: neither the pictures chosen by hand nor a scan of
    // before that is still on its way.
    if (outcome.onScanningPage && HasOperationWindow())
        m_pOperationDlg->SetUploadCounters(outcome.uploaded, outcome.failed);
    if (errorCode != 0) {
        XLog(64, L"当前失败上传图片个数：%d", outcome.failed);
        XLog(64, L"UI层收到上传文件失败回调，错误码：%d 文件路径：%s", errorCode, path.c_str());
        // The chosen files wait on the failure page for "重新上传".
        if (outcome.manual)
            _UIThread_ShowManualUploadFailed();
        return 0;
    }
    XLog(32, L"UI层收到上传文件成功回调，文件路径：%s", path.c_str());
    if (outcome.manual)
        return 0;
    XLog(32, L"成功上传数量数量：%d", outcome.uploaded);
    if (outcome.received == outcome.uploaded && CScannerMonitorController::GetInstance()->IsWaitOver())
        XLog(32, L"未处理的文件数为0，开始发送停止上传指令到服务器");
    return 0;
}

HRESULT CUIImp::PostRetryFailedUploads()
{
    return PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_RetryFailedUploads)) ? 0
                                                                                                                : E_FAIL;
}

HRESULT CUIImp::_UploadThread_RetryFailedUploads()
{
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    m_pPaperOmbiClient->DisconnectServer();

    int pending = 0;
    const std::vector<CComPtr<IGeneralArray>> items = m_road.TakeFailedItems(&pending);
    bool anyFailed = false;
    for (const CComPtr<IGeneralArray>& item : items) {
        int errorCode = -1;
        const HRESULT hr = m_road.IsExiting() ? E_ABORT : _UploadThread_UploadItem(item, &errorCode, 0);
        if (FAILED(hr) || errorCode != 0)
            anyFailed = true;
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadFileResult, errorCode, std::wstring(), item));
    }
    if (items.empty()) {
        if (pending > 0) {
            // Nothing failed, but images of the scan are still on their way: the retry only
            // reconnects; ending the task now would strand them.
            XLog(64, L"还有%d张图片未上传完，重试只重新连接服务器", pending);
            _UploadThread_ConnectServer(m_machineId);
        } else {
            // A task whose stop failed is stopped again; otherwise the open task ends now.
            m_road.CloseOpenTask();
            PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
        }
    }
    if (anyFailed) {
        if (!m_uiLoopProxy) {
            OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"no UI loop");
            return E_FAIL;
        }
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowUploadFailedPanel));
    }
    return 0;
}

HRESULT CUIImp::ShowUploadFailedPanel()
{
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (!CheckUIThread(L"ShowUploadFailedPanel"))
        return 0;
    m_pOperationDlg->ShowConnectErrorPanel();
    return 0;
}

HRESULT CUIImp::_UIThread_ShowUploadFailedPanel()
{
    if (!CheckUIThread(L"_UIThread_ShowUploadFailedPanel"))
        return 0;
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowConnectErrorPanel();
    return 0;
}

// ---- the end of a scan -------------------------------------------------------------------------

HRESULT CUIImp::SendUploadEnd()
{
    // Images that arrive from now on belong to a new task.
    if (!m_road.CloseOpenTask())
        XLog(64, L"当前上传任务没有图片，无需结束");
    return PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd)) ? 0
                                                                                                             : E_FAIL;
}

HRESULT CUIImp::_UploadThread_SendUploadEnd()
{
    XLog(32, L"上传线程开始停止上传指令，线程ID:%d", GetCurrentThreadId());
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    const std::wstring url = GetPlanAccessUrl();
    int number = 0;
    std::wstring taskId;
    // Every closed task that is ready, oldest first; each reports on its own.
    while (m_road.NextTaskToStop(&number, &taskId)) {
        if (taskId.empty()) {
            // Nothing of this task reached the server (it never had a task id), so there is
            // nothing to stop there: a stop with no task id would only be refused.
            XLog(64, L"上传任务没有taskId，不发送停止上传指令");
            m_road.RecordStopResult(number, 0);
            PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadStop, 0, url));
            continue;
        }
        if (m_road.IsExiting()) {
            m_road.ReleaseStop(number);
            return E_ABORT;
        }
        int result = 0;
        const HRESULT hr = m_pPaperOmbiClient->ConnectServer(m_machineId.c_str(), GetTicketCopy().c_str(), &result);
        if (FAILED(hr) || result != 0) {
            XLog(64, L"连接服务器失败，发送文件结束指令失败");
            m_road.ReleaseStop(number);
            PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowUploadFailedPanel));
            return E_FAIL;
        }
        // The library acknowledges once per channel inside StopUpload, on this thread. The task
        // ends once, with the worst of the acknowledgements: a single failed channel keeps it for
        // a retry.
        m_road.BeginStopAcks();
        m_pPaperOmbiClient->StopUpload(CComBSTR(taskId.c_str()));
        int code = 0;
        if (m_road.EndStopAcks(number, &code)) {
            PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadStop, code, url));
        } else {
            m_road.ReleaseStop(number);
            return E_FAIL;
        }
    }
    return 0;
}

HRESULT CUIImp::OnUploadStopNotify(int code, BSTR text)
{
    const std::wstring url = GetPlanAccessUrl();
    XLog(32, L"上传任务结束，taskid:%s 结果url：%s", GetTaskId().c_str(), text ? text : L"");
    if (url.empty())
        XLog(64, L"上传完成，但服务器端返回的url路径为空");
    // Outside the end command no task waits for an acknowledgement.
    m_road.OnStopAck(code);
    return 0;
}

HRESULT CUIImp::_UIThread_OnUploadStop(_paper_status status, std::wstring url)
{
    XLog(64, L"收到上传结束，线程ID:%d", GetCurrentThreadId());
    if (GetCurrentThreadId() != m_uiThreadId) {
        XLog(64, L"_UIThread_OnUploadStop非UI线程更新界面，可能引起崩溃");
        OMBI_ASSERT_OUT(kSourceName, L"GetCurrentThreadId() == m_uiThreadId", L"_UIThread_OnUploadStop");
        return 0;
    }
    int code = status;
    CUploadRoad::FinishedTask finished;
    if (!m_road.TakeStopResult(&code, &finished)) {
        XLog(64, L"_UIThread_OnUploadStop 没有等待结束的上传任务");
        return 0;
    }
    if (code != 0) {
        PostCloseConnections();
        if (HasOperationWindow())
            m_pOperationDlg->ShowConnectErrorPanel();
        return 0;
    }

    XLog(32, L"_UIThread_OnUploadStop 开始之前，成功上传的数量被置为:%d", finished.uploaded);
    if (finished.retired) {
        // The teacher left or cancelled this scan: the result page belongs to what came after.
        XLog(64, L"重置之前的上传任务结束，成功上传%d张图片，不显示结果", finished.uploaded);
    } else if (HasOperationWindow() && finished.uploaded >= 1) {
        XLog(32, L"_UIThread_OnUploadStop 开始之前，设置成功上传结果");
        m_pOperationDlg->ShowWindow(SW_SHOWNORMAL);
        m_pOperationDlg->SwitchMainTab(2);
        m_pOperationDlg->ShowUploadResult(finished.accessUrl.empty() ? url : finished.accessUrl, finished.uploaded);
        ShowScanningPageCounters();
    }
    // Connections stay open while another task's images are on their way.
    if (m_road.IsIdle())
        PostCloseConnections();
    // The task's own images, copied off the UI thread. Pictures chosen by hand are the teacher's
    // own files outside the scan folder: they are neither backed up nor removed.
    if (!finished.manual)
        PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_ScannerThread_BackupTask, finished.images));
    if (m_road.UploadState() != 3) {
        m_road.SetUploadState(0);
        m_batchCursor = 0;
    }
    XLog(32, L"_UIThread_OnUploadStop，成功上传的数量被置为0");
    return 0;
}

void CUIImp::ShowScanningPageCounters()
{
    // The result page clears the scanning page's counters; a scan still under way keeps its own.
    ScanCounts counts;
    if (HasOperationWindow() && m_road.ScanningPageCounts(&counts))
        m_pOperationDlg->SetUploadCounters(counts.uploaded, counts.failed);
}

HRESULT CUIImp::_ScannerThread_BackupTask(std::vector<std::wstring> images)
{
    return CScannerMonitorController::GetInstance()->BackupTaskFiles(images);
}

void CUIImp::OnBackupFailed(const std::wstring& backupFolder)
{
    InterlockedIncrement(&m_backupFailures);
    XLog(64, L"备份失败，图片留在扫描目录中，备份目录：%s", backupFolder.c_str());
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowBackupFailed));
}

HRESULT CUIImp::_UIThread_ShowBackupFailed()
{
    if (!CheckUIThread(L"_UIThread_ShowBackupFailed"))
        return 0;
    UIToastCallback::GetInstance()->ShowToast(L"扫描图片备份失败，图片仍保留在扫描目录中，请检查备份目录设置", L"错误");
    return 0;
}

HRESULT CUIImp::PostCloseConnections()
{
    return PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_CloseConnections)) ? 0
                                                                                                                : E_FAIL;
}

HRESULT CUIImp::_UploadThread_CloseConnections()
{
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    m_pPaperOmbiClient->DisconnectServer();
    return 0;
}

// ---- what the folder monitor asks for ----------------------------------------------------------

HRESULT CUIImp::ShowMalformedFileTip()
{
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    const ScanCounts counts = GetScanCounts();
    if (counts.images == 0 && counts.uploaded == 0)
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowMalformedFileTip));
    return 0;
}

HRESULT CUIImp::HideConfirmUploadEndWindow()
{
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (GetCurrentThreadId() == m_uiThreadId)
        return m_pOperationDlg->HideConfirmUploadEndWindow();
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_HideConfirmUploadEndWindow));
    return 0;
}

HRESULT CUIImp::GetScannerTempFolder(std::string& folder)
{
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    return m_pOperationDlg->GetScannerTempFolder(folder);
}

std::wstring CUIImp::GetBackupFolder()
{
    std::string folder;
    if (FAILED(GetScannerTempFolder(folder)) || folder.empty())
        return std::wstring();
    return AnsiToWide(folder);
}

// ---- window steps handed to the UI thread ------------------------------------------------------

HRESULT CUIImp::_UIThread_HideScanningTips()
{
    if (!CheckUIThread(L"_UIThread_HideScanningTips"))
        return 0;
    if (HasOperationWindow()) {
        m_pOperationDlg->ShowMalformedFileTip(false);
        m_pOperationDlg->ShowMonitorCancelButton(false);
    }
    return 0;
}

HRESULT CUIImp::_UIThread_ShowConnectingPanel()
{
    if (!CheckUIThread(L"_UIThread_ShowConnectingPanel"))
        return 0;
    if (HasOperationWindow())
        m_pOperationDlg->ShowConnectingPanel();
    return 0;
}

HRESULT CUIImp::_UIThread_ShowMalformedFileTip()
{
    if (!CheckUIThread(L"_UIThread_ShowMalformedFileTip"))
        return 0;
    if (HasOperationWindow())
        m_pOperationDlg->ShowMalformedFileTip(true);
    return 0;
}

HRESULT CUIImp::_UIThread_HideConfirmUploadEndWindow()
{
    if (!CheckUIThread(L"_UIThread_HideConfirmUploadEndWindow"))
        return 0;
    if (HasOperationWindow())
        m_pOperationDlg->HideConfirmUploadEndWindow();
    return 0;
}
