/*
 * Drives a scan's upload for the operation window. It asks for a marking plan, takes saved images
 * into CUploadRoad, posts each upload item to one of three upload threads and ends each task with
 * a stop command on the upload thread. Work moves between threads through m_threads. Steps named
 * _UploadThread_, _ScannerThread_ or _ImageImportThread_ are posted with PostWorker. Results come
 * back through PostUITask to _UIThread_ handlers, which check the thread and touch m_view only
 * when it is open. CPlanRequests orders the plan requests, and m_road holds the pages, tasks and
 * counters that all the handlers share.
 */
#include "UploadController/UploadController.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "ImageImport/ImageFolderImporter.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "Session/Session.h"
#include "TextEncoding.h"
#include "XLog.h"

namespace {

// The source name of the controller's assertions, as reports and logs know it.
const wchar_t kSourceName[] = L"UIImp";
// These condition strings name what an assertion found missing: no view at all, or a view whose
// window is closed.
const wchar_t kNoViewCondition[] = L"m_pOperationDlg";
const wchar_t kClosedViewCondition[] = L"m_pOperationDlg->IsWindow()";
const wchar_t kNoViewMessage[] = L"no operation window";
const wchar_t kNoImagesText[] = L"答题卡图片为空，不能上传";
const wchar_t kNoImagesCaption[] = L"提示";
// Named upload states: _UIThread_OnServerConnectStatus treats them apart from state 0 and from any
// other value.
const int kBatchUploadState = 2;
const int kEndingUploadState = 3;

// Logs the count and then each path of the pages a reset gave up; an empty list logs nothing.
void LogGivenUp(const std::vector<std::wstring>& pages)
{
    if (pages.empty())
        return;
    XLog(64, L"重置时放弃了%d张上传失败的图片", static_cast<int>(pages.size()));
    for (const std::wstring& page : pages)
        XLog(64, L"未上传的图片：%s", page.c_str());
}

}  // namespace

CUploadController::CUploadController(IWorkerThreads& threads, CSession& session)
    : m_threads(threads), m_session(session)
{
}

void CUploadController::SetClient(IThinOmbiClient* client)
{
    m_client = client;
    // The road gets the same client together with the session, so its uploads use both.
    m_road.SetClient(client, &m_session);
}

void CUploadController::AttachScanMonitor()
{
    // Attaches at most once; after that the monitor's timer keeps running.
    if (m_scanMonitorAttached)
        return;
    m_scanMonitorAttached = true;
    CScannerMonitorController* monitor = CScannerMonitorController::GetInstance();
    monitor->SetHost(this);
    monitor->StartTimer();
}

bool CUploadController::PostWorker(WorkerThread which, base::Task* task, int64_t delayMs)
{
    return m_threads.PostWorkerTask(which, task, delayMs);
}

HRESULT CUploadController::PostUploadStep(HRESULT (CUploadController::*step)())
{
    // Returns E_FAIL only when the post itself fails; the step's own result is never seen here.
    return PostWorker(IWorkerThreads::kUploadThread, base::NewRunnableMethod(this, step)) ? 0 : E_FAIL;
}

void CUploadController::PostSendUploadEnd() { PostUploadStep(&CUploadController::_UploadThread_SendUploadEnd); }

// Returns the assertion condition for what is missing, or null when the view can be used; with
// open false, a closed window still counts as usable.
const wchar_t* CUploadController::MissingView(bool open) const
{
    if (!m_view)
        return kNoViewCondition;
    if (open && !m_view->IsOpen())
        return kClosedViewCondition;
    return nullptr;
}

// ---- state -------------------------------------------------------------------------------------

void CUploadController::SetPlan(const std::wstring& planId, const std::wstring& accessUrl)
{
    m_road.SetPlan(planId, accessUrl);
}

// ---- the marking plan --------------------------------------------------------------------------

HRESULT CUploadController::RequestPlan(const PlanRequest& request)
{
    // Pages from now on are scanned for the new plan; the scan before ends as a new scan ends it.
    RetireOpenScan();
    // The request is stamped with the road's new generation, so answers and timeouts can tell
    // whether it is still the latest.
    PlanRequest asked = request;
    asked.generation = m_road.BeginPlan();
    m_planFailureShown = false;
    // Only one request is on its way at a time; a request made meanwhile waits and is sent from
    // _UIThread_OnPlanAnswer.
    if (m_planRequests.Submit(asked))
        SendPlanRequest(asked);
    else
        XLog(32, L"上一个阅卷计划请求还没有应答，新的请求在应答之后发送");
    return 0;
}

void CUploadController::SendPlanRequest(const PlanRequest& request)
{
    if (!m_client) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return;
    }
    // The sending number is taken before the call, so the delayed check matches this sending and
    // no later one.
    const int sending = m_planRequests.Sending();
    CComBSTR ticket(AnsiToWide(m_session.Ticket(), CP_THREAD_ACP).c_str());
    CComBSTR name(request.name);
    m_client->CreateSheetPlan(ticket, name, request.schoolId, request.checkMode, request.examId);
    // After m_planAnswerWaitMs the check shows the failure only if this very sending is still
    // unanswered and its generation is still the latest.
    m_threads.PostDelayedUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_CheckPlanAnswer,
                                                        request.generation, sending),
                                m_planAnswerWaitMs);
}

void CUploadController::OnPlanAnswer(bool created, const std::wstring& planId, const std::wstring& accessUrl)
{
    // An answer counts as created only with a non-empty plan id; everything else is handled on the
    // UI thread.
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnPlanAnswer,
                                                 created && !planId.empty(), planId, accessUrl));
}

HRESULT CUploadController::_UIThread_OnPlanAnswer(bool created, std::wstring planId, std::wstring accessUrl)
{
    if (!m_threads.CheckUIThread(L"_UIThread_OnPlanAnswer"))
        return 0;
    PlanRequest answered;
    // The platform's answer names no request, so it is matched to the request CPlanRequests marked
    // as on its way; with none, the answer is ignored.
    if (!m_planRequests.Answered(&answered)) {
        XLog(64, L"收到没有请求的阅卷计划应答，不使用：%s", planId.c_str());
        return 0;
    }
    const bool latest = m_planRequests.IsLatest(answered.generation);
    if (created) {
        if (latest)
            m_planFailureShown = false;
        // The items that waited for this generation's plan are handed back by the road, and each
        // is dispatched now.
        const std::vector<CUploadRoad::Dispatch> waiting = m_road.AdoptPlan(answered.generation, planId, accessUrl);
        XLog(32, L"阅卷计划已创建：%s，等待计划的%d组图片开始上传", planId.c_str(), static_cast<int>(waiting.size()));
        for (const CUploadRoad::Dispatch& dispatch : waiting)
            DispatchScanItem(dispatch);
    } else if (latest) {
        // The pages stay offered: "重试" asks for the plan again, "取消" gives them up.
        XLog(64, L"创建阅卷计划失败，扫描的图片等待重试");
        m_planRequests.Refused(answered);
        ShowPlanFailure();
    } else {
        // The teacher asked for another plan meanwhile; none will come for these pages.
        LogGivenUp(m_road.GiveUpPlanWaiters(answered.generation));
    }
    // Whatever the answer was, a request that waited is sent next.
    PlanRequest next;
    if (m_planRequests.TakeWaiting(&next))
        SendPlanRequest(next);
    return 0;
}

HRESULT CUploadController::_UIThread_CheckPlanAnswer(int generation, int sending)
{
    if (!m_threads.CheckUIThread(L"_UIThread_CheckPlanAnswer"))
        return 0;
    // A later sending, an answer already received or a newer request makes this timeout moot, and
    // it shows nothing.
    if (!m_planRequests.IsUnanswered(sending) || !m_planRequests.IsLatest(generation))
        return 0;
    // A late answer still brings the plan; until then the pages wait.
    XLog(64, L"创建阅卷计划%d秒没有应答", static_cast<int>(m_planAnswerWaitMs / 1000));
    ShowPlanFailure();
    return 0;
}

void CUploadController::ShowPlanFailure()
{
    // The flag is set even when no window is open, so KeepPlanFailureShown can show the error
    // later.
    m_planFailureShown = true;
    if (!HasOpenView())
        return;
    m_view->ShowPlanError();
    m_view->ShowConnectError();
}

void CUploadController::KeepPlanFailureShown()
{
    // The scanning page's start may come after the failure: "重试" stays offered.
    if (m_planFailureShown && HasOpenView())
        m_view->ShowConnectError();
}

std::wstring CUploadController::GetPlanId() { return m_road.PlanId(); }

std::wstring CUploadController::GetPlanAccessUrl() { return m_road.PlanAccessUrl(); }

std::wstring CUploadController::GetTaskId() { return m_road.CurrentTaskId(); }

int CUploadController::GetUploadState() { return m_road.UploadState(); }

size_t CUploadController::GetFailedItemCount() { return m_road.FailedItemCount(); }

int CUploadController::GetBackupFailureCount() const
{
    // Atomic read, because OnBackupFailed increments the counter from another thread.
    return static_cast<int>(InterlockedCompareExchange(const_cast<LONG*>(&m_backupFailures), 0, 0));
}

ScanCounts CUploadController::GetScanCounts() { return m_road.Counts(); }

int CUploadController::GetPendingImageCount()
{
    const ScanCounts counts = m_road.Counts();
    // Images taken minus images uploaded: 10 taken and 7 up give 3 pending.
    return counts.images - counts.uploaded;
}

HRESULT CUploadController::CollectPendingImagePaths(const std::set<std::wstring>& paths,
                                                    std::vector<std::wstring>& pending)
{
    m_road.CollectUnknownPaths(paths, pending);
    return 0;
}

std::set<std::wstring> CUploadController::GetUnsentImagePaths() { return m_road.UnsentPages(); }

// ---- the start of a scan -----------------------------------------------------------------------

void CUploadController::RetireOpenScan()
{
    CUploadRoad::Dispatch lone;
    // Ending the open scan may leave one unpaired item to send and may make a stop ready; both are
    // acted on here, so the old task still finishes.
    const bool stopReady = m_road.ResetScan(&lone);
    if (lone.item)
        DispatchScanItem(lone);
    if (stopReady)
        PostSendUploadEnd();
}

HRESULT CUploadController::StartScan()
{
    // The scan before ends as the end of a scan would end it, and no page is taken until the new
    // scan's plan is asked for: a page written meanwhile was scanned for no exam the teacher chose.
    RetireOpenScan();
    // Until the plan is asked for, AddImage answers kNotTaken for every page and the page is
    // dropped.
    m_road.StopTakingPages();
    m_planFailureShown = false;
    // The batch cursor and the scanner flag start over with each scan.
    m_batchCursor = 0;
    m_scannerScanning = false;
    XLog(32, L"开始扫描，成功上传的数量被置为0");
    if (const wchar_t* missing = MissingView(true)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    m_view->ShowScannerPage(ScannerPage::kChooseExam);
    return 0;
}

HRESULT CUploadController::StartMonitorFolder(const wchar_t* folder)
{
    if (!folder) {
        OMBI_ASSERT_OUT(kSourceName, L"folder", L"no scan folder");
        return E_INVALIDARG;
    }
    // The monitor's timer decides the end of every scan; it runs from the first scan on.
    AttachScanMonitor();
    // The folder watch starts in _UIThread_RetryUpload, posted to ScannerThread; the view check
    // below does not wait for it.
    PostWorker(IWorkerThreads::kScannerThread,
               base::NewRunnableMethod(this, &CUploadController::_UIThread_RetryUpload, std::wstring(folder)));
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    m_view->ShowMonitorCancelButton(true);
    return 0;
}

HRESULT CUploadController::_UIThread_RetryUpload(std::wstring folder)
{
    // Runs on ScannerThread: the monitor watches the folder with this controller as its target,
    // then the scanning page and the connection follow.
    CScannerMonitorController::GetInstance()->StartMonitor(this, folder);
    ShowScanningAndConnect();
    return 0;
}

void CUploadController::ShowScanningAndConnect()
{
    // Posted because this runs on ScannerThread when reached through _UIThread_RetryUpload; the
    // count comes from the road's images.
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUpdateScanImageCount,
                                                 GetScanCounts().images));
    // A negative result (the view is missing or closed) shows the connect error as status 1.
    if (ConnectUploadServer(m_session.MachineId()) < 0) {
        XLog(64, L"CUIImp::_UIThread_RetryUpload连接服务器失败");
        m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnServerConnectStatus, 1));
    }
}

HRESULT CUploadController::ConnectUploadServer(const std::string& machineId)
{
    if (const wchar_t* missing = MissingView(true)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    // The connecting panel is posted to the UI thread and the connection is made on the upload
    // thread; 0 means only that both were posted.
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowConnectingPanel));
    PostWorker(IWorkerThreads::kUploadThread,
               base::NewRunnableMethod(this, &CUploadController::_UploadThread_ConnectServer, machineId));
    return 0;
}

HRESULT CUploadController::_UploadThread_ConnectServer(std::string machineId)
{
    XLog(32, L"上传线程开始连接服务器上传文件，线程ID:%d", GetCurrentThreadId());
    const std::string ticket = m_session.Ticket();
    // A missing machine id or ticket fails at once and shows the connect error through status 1
    // before asserting.
    if (machineId.empty() || ticket.empty()) {
        XLog(64, L"_UploadThread_ConnectServer userid为空或者ticketId为空，连接失败");
        m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnServerConnectStatus, 1));
        OMBI_ASSERT_OUT(kSourceName, L"!machineId.empty() && !ticket.empty()", L"no user id or ticket");
        return E_FAIL;
    }
    if (!m_client)
        return E_FAIL;
    int result = -1;
    const HRESULT hr = m_client->ConnectServer(machineId.c_str(), ticket.c_str(), &result);
    // A failed call and a non-zero result both show the error panel; success shows nothing from
    // here.
    if (FAILED(hr) || result != 0) {
        XLog(64, L"连接服务器失败，_UploadThread_ConnectServer");
        m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnServerConnectStatus, 1));
    } else {
        XLog(64, L"调用连接服务器函数成功，_UploadThread_ConnectServer");
    }
    return 0;
}

HRESULT CUploadController::_UIThread_OnServerConnectStatus(_paper_status status)
{
    if (!m_threads.CheckUIThread(L"_UIThread_OnServerConnectStatus"))
        return 0;
    // Any non-zero status is a failure: the error panel shows, and the connections are closed on
    // the upload thread.
    if (status != 0) {
        XLog(64, L"连接服务器失败，显示错误面板");
        if (const wchar_t* missing = MissingView(true)) {
            OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
            return E_FAIL;
        }
        m_view->ShowConnectError();
        PostCloseConnections();
        return 0;
    }
    const int state = GetUploadState();
    XLog(32, L"连接服务器成功，当前上传状态为：%d", state);
    // Only kBatchUploadState starts a batch; state 0 clears the counters, kEndingUploadState
    // waits, and any other state is only logged.
    switch (state) {
    case 0:
        XLog(32, L"服务器连接上，状态为初始化状态，成功数量被清0");
        if (const wchar_t* missing = MissingView(true)) {
            OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
            return E_FAIL;
        }
        m_view->SetUploadCounters(0, 0);
        break;
    case kBatchUploadState:
        StartUploadBatch();
        break;
    case kEndingUploadState:
        // The end's acknowledgement is awaited.
        break;
    default:
        XLog(64, L"_UIThread_OnServerConnectStatus当前上传状态错误:%d", state);
        break;
    }
    return 0;
}

// ---- images and items --------------------------------------------------------------------------

HRESULT CUploadController::OnImageSaved(const ImageSaveRecord& record)
{
    // A missing view is only asserted; the image is still handed to the road.
    if (!m_view)
        OMBI_ASSERT_OUT(kSourceName, kNoViewCondition, kNoViewMessage);
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_HideScanningTips));

    int count = 0;
    CUploadRoad::Dispatch dispatch;
    // AddImage sorts the record. A cancelled scan or a page before the plan's request is dropped,
    // and an end record may end the scanner's task. An added page updates the count and may yield
    // an item to dispatch.
    switch (m_road.AddImage(record, &count, &dispatch)) {
    case CUploadRoad::kCancelled:
        XLog(64, L"用户点击了取消扫描");
        return 0;
    case CUploadRoad::kNotTaken:
        XLog(64, L"选择考试之前不接收扫描图片：%s", record.path.c_str());
        return 0;
    case CUploadRoad::kEndRecord: {
        const ScanCounts counts = m_road.Counts();
        if (counts.images == counts.uploaded)
            XLog(64, L"共收到%d张图片", counts.images);
        // The scanner's own end of a scan: no folder is watched for its pages, so its task ends
        // here, a last page without a partner going up alone.
        if (m_scannerScanning) {
            // The flag is cleared first, so a second end record does not end the same task twice.
            m_scannerScanning = false;
            UploadUnpairedImage();
            SendUploadEnd();
        }
        return 0;
    }
    case CUploadRoad::kAdded:
        break;
    }
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUpdateScanImageCount, count));
    if (dispatch.item)
        DispatchScanItem(dispatch);
    return 0;
}

void CUploadController::DispatchScanItem(const CUploadRoad::Dispatch& dispatch)
{
    // An item without its plan waits in the road.
    if (!dispatch.item)
        return;
    // dispatch.thread indexes this table, so it must be 0, 1 or 2.
    static const WorkerThread threads[] = {IWorkerThreads::kUploadThread, IWorkerThreads::kUploadThread2,
                                           IWorkerThreads::kUploadThread3};
    // The item keeps its channel and its delay; the result comes back through
    // _UIThread_OnUploadFileResult.
    PostWorker(threads[dispatch.thread],
               base::NewRunnableMethod(this, &CUploadController::_UploadThread_UploadWithRetry, dispatch.item,
                                       dispatch.channel),
               dispatch.delayMs);
}

bool CUploadController::UploadUnpairedImage()
{
    CUploadRoad::Dispatch dispatch;
    std::wstring path;
    // False when no single image is left waiting for a partner.
    if (!m_road.TakeUnpairedImage(&dispatch, &path))
        return false;
    XLog(64, L"扫描结束时剩余一张未配对的图片，单独上传：%s", path.c_str());
    DispatchScanItem(dispatch);
    return true;
}

HRESULT CUploadController::_UIThread_OnUpdateScanImageCount(int count)
{
    if (!m_threads.CheckUIThread(L"_UIThread_OnUpdateScanImageCount"))
        return 0;
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    // Each new count also switches to the scanning page, then shows again a plan failure that came
    // before the page did.
    m_view->ShowScannerPage(ScannerPage::kScanning);
    m_view->SetReceivedCount(count);
    KeepPlanFailureShown();
    return 0;
}

HRESULT CUploadController::_UploadThread_UploadWithRetry(CComPtr<IGeneralArray> item, int channel)
{
    if (!item) {
        OMBI_ASSERT_OUT(kSourceName, L"item", L"no item");
        return E_INVALIDARG;
    }
    // The road retries the item itself; only the final error code is posted back, with an empty
    // path.
    const int errorCode = m_road.UploadWithRetry(item, channel);
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUploadFileResult, errorCode,
                                                 std::wstring(), item));
    return 0;
}

HRESULT CUploadController::_UploadThread_UploadItem(IGeneralArray* item, int* errorCode, int channel)
{
    return m_road.UploadItem(item, errorCode, channel);
}

HRESULT CUploadController::_UIThread_OnUploadFileResult(int errorCode, std::wstring path,
                                                       CComPtr<IGeneralArray> item)
{
    if (!m_threads.CheckUIThread(L"_UIThread_OnUploadFileResult"))
        return 0;
    // The road counts the result and says what it means. It tells whether a stop is ready and
    // whether the item belongs to a reset scan or a manual upload. It also tells whether the
    // counts belong on the scanning page.
    const CUploadRoad::ItemOutcome outcome = m_road.OnItemOutcome(item, errorCode);
    // A ready stop is posted even for a retired item, so its task still ends on the server.
    if (outcome.readyToStop)
        PostSendUploadEnd();
    if (outcome.retired) {
        // An item of a scan the teacher left or cancelled: it counts for its own task, never for
        // the counters shown now.
        XLog(64, L"收到重置之前的上传结果，不计入当前数量，错误码：%d", errorCode);
        return 0;
    }
    // The scanning page counts its own scan: neither the pictures chosen by hand nor a scan of
    // before that is still on its way.
    if (outcome.onScanningPage && HasOpenView())
        m_view->SetUploadCounters(outcome.uploaded, outcome.failed);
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
    // This only logs, when every received image is up and the monitor's wait is over; nothing is
    // sent from here.
    if (outcome.received == outcome.uploaded && CScannerMonitorController::GetInstance()->IsWaitOver())
        XLog(32, L"未处理的文件数为0，开始发送停止上传指令到服务器");
    return 0;
}

HRESULT CUploadController::PostRetryFailedUploads()
{
    // Pages waiting for a refused plan: the plan is asked for again.
    PlanRequest again;
    // A plan retry is made only on the UI thread, where CPlanRequests is used; the failed uploads
    // are retried in either case.
    if (m_threads.IsUIThread() && m_planRequests.TakeRetry(&again)) {
        XLog(64, L"重新请求创建阅卷计划");
        m_planFailureShown = false;
        if (HasOpenView())
            m_view->ShowConnecting();
        SendPlanRequest(again);
    }
    return PostUploadStep(&CUploadController::_UploadThread_RetryFailedUploads);
}

HRESULT CUploadController::_UploadThread_RetryFailedUploads()
{
    if (!m_client) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    // The server connection is dropped before the failed items go up again.
    m_client->DisconnectServer();

    int pending = 0;
    const std::vector<CComPtr<IGeneralArray>> items = m_road.TakeFailedItems(&pending);
    bool anyFailed = false;
    for (const CComPtr<IGeneralArray>& item : items) {
        int errorCode = -1;
        // Once the program is exiting, items are not sent, and each counts as failed with error
        // -1.
        const HRESULT hr = m_road.IsExiting() ? E_ABORT : _UploadThread_UploadItem(item, &errorCode, 0);
        if (FAILED(hr) || errorCode != 0)
            anyFailed = true;
        m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUploadFileResult,
                                                     errorCode, std::wstring(), item));
    }
    // With no failed items the retry either reconnects, while images are still pending, or closes
    // the open task and sends the end.
    if (items.empty()) {
        if (pending > 0) {
            // Nothing failed, but images of the scan are still on their way: the retry only
            // reconnects; ending the task now would strand them.
            XLog(64, L"还有%d张图片未上传完，重试只重新连接服务器", pending);
            _UploadThread_ConnectServer(m_session.MachineId());
        } else {
            // A task whose stop failed is stopped again; otherwise the open task ends now.
            m_road.CloseOpenTask();
            PostSendUploadEnd();
        }
    }
    // One failed item is enough to show the failure panel, once, after every item was tried.
    if (anyFailed)
        m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowUploadFailedPanel));
    return 0;
}

HRESULT CUploadController::ShowUploadFailedPanel()
{
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    // The view is checked before the thread here; off the UI thread this returns 0 and shows
    // nothing.
    if (!m_threads.CheckUIThread(L"ShowUploadFailedPanel"))
        return 0;
    m_view->ShowConnectError();
    return 0;
}

HRESULT CUploadController::_UIThread_ShowUploadFailedPanel()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowUploadFailedPanel"))
        return 0;
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    m_view->ShowConnectError();
    return 0;
}

// ---- the end of a scan -------------------------------------------------------------------------

HRESULT CUploadController::SendUploadEnd()
{
    // Images that arrive from now on belong to a new task.
    if (!m_road.CloseOpenTask())
        XLog(64, L"当前上传任务没有图片，无需结束");
    // The end step is posted whether or not a task was closed, since it stops every closed task
    // that is ready.
    return PostUploadStep(&CUploadController::_UploadThread_SendUploadEnd);
}

HRESULT CUploadController::_UploadThread_SendUploadEnd()
{
    XLog(32, L"上传线程开始停止上传指令，线程ID:%d", GetCurrentThreadId());
    if (!m_client) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    // The plan's URL is read once and passed with each task's result.
    const std::wstring url = GetPlanAccessUrl();
    int number = 0;
    std::wstring taskId;
    // Every closed task that is ready, oldest first; each reports on its own.
    while (m_road.NextTaskToStop(&number, &taskId)) {
        if (taskId.empty()) {
            // Nothing of this task reached the server (it never had a task id), so there is
            // nothing to stop there: a stop with no task id would only be refused.
            XLog(64, L"上传任务没有taskId，不发送停止上传指令");
            // The task is recorded as stopped with code 0, and its result is handled as a success.
            m_road.RecordStopResult(number, 0);
            m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUploadStop, 0, url));
            continue;
        }
        if (m_road.IsExiting()) {
            // The task is handed back with ReleaseStop, and the tasks after it wait for another
            // end step.
            m_road.ReleaseStop(number);
            return E_ABORT;
        }
        int result = 0;
        // Each task reconnects before its stop; a failed connection hands the task back, shows the
        // failure panel and leaves later tasks for the next try.
        const HRESULT hr =
            m_client->ConnectServer(m_session.MachineId().c_str(), m_session.Ticket().c_str(), &result);
        if (FAILED(hr) || result != 0) {
            XLog(64, L"连接服务器失败，发送文件结束指令失败");
            m_road.ReleaseStop(number);
            m_threads.PostUITask(
                base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowUploadFailedPanel));
            return E_FAIL;
        }
        // The library acknowledges once per channel inside StopUpload, on this thread. The task
        // ends once, with the worst of the acknowledgements: a single failed channel keeps it for
        // a retry.
        m_road.BeginStopAcks();
        m_client->StopUpload(CComBSTR(taskId.c_str()));
        int code = 0;
        // False hands the task back and ends the loop with E_FAIL; true posts the single combined
        // code to the UI thread.
        if (m_road.EndStopAcks(number, &code)) {
            m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUploadStop, code, url));
        } else {
            m_road.ReleaseStop(number);
            return E_FAIL;
        }
    }
    return 0;
}

HRESULT CUploadController::OnUploadStopNotify(int code, BSTR text)
{
    const std::wstring url = GetPlanAccessUrl();
    XLog(32, L"上传任务结束，taskid:%s 结果url：%s", GetTaskId().c_str(), text ? text : L"");
    if (url.empty())
        XLog(64, L"上传完成，但服务器端返回的url路径为空");
    // Outside the end command no task waits for an acknowledgement.
    m_road.OnStopAck(code);
    return 0;
}

HRESULT CUploadController::_UIThread_OnUploadStop(_paper_status status, std::wstring url)
{
    XLog(64, L"收到上传结束，线程ID:%d", GetCurrentThreadId());
    if (!m_threads.IsUIThread()) {
        XLog(64, L"_UIThread_OnUploadStop非UI线程更新界面，可能引起崩溃");
        OMBI_ASSERT_OUT(kSourceName, L"GetCurrentThreadId() == m_uiThreadId", L"_UIThread_OnUploadStop");
        return 0;
    }
    int code = status;
    CUploadRoad::FinishedTask finished;
    // TakeStopResult may replace the posted status with the recorded code and gives the finished
    // task; with none waiting, the post is stale and ignored.
    if (!m_road.TakeStopResult(&code, &finished)) {
        XLog(64, L"_UIThread_OnUploadStop 没有等待结束的上传任务");
        return 0;
    }
    // A failed stop closes the connections and shows the error, with no result page.
    if (code != 0) {
        PostCloseConnections();
        if (HasOpenView())
            m_view->ShowConnectError();
        return 0;
    }

    XLog(32, L"_UIThread_OnUploadStop 开始之前，成功上传的数量被置为:%d", finished.uploaded);
    if (finished.retired) {
        // The teacher left or cancelled this scan: the result page belongs to what came after.
        XLog(64, L"重置之前的上传任务结束，成功上传%d张图片，不显示结果", finished.uploaded);
    } else if (HasOpenView() && finished.uploaded >= 1) {
        XLog(32, L"_UIThread_OnUploadStop 开始之前，设置成功上传结果");
        m_view->RestoreWindow();
        m_view->ShowMainTab(MainTab::kResult);
        // The task's own URL wins; the plan's URL read at the end step is the fallback.
        m_view->ShowUploadResult(finished.accessUrl.empty() ? url : finished.accessUrl, finished.uploaded);
        ShowScanningPageCounters();
    }
    // Connections stay open while another task's images are on their way.
    if (m_road.IsIdle())
        PostCloseConnections();
    // The task's own images, copied off the UI thread. Pictures chosen by hand are the teacher's
    // own files outside the scan folder: they are neither backed up nor removed.
    if (!finished.manual)
        PostWorker(IWorkerThreads::kScannerThread,
                   base::NewRunnableMethod(this, &CUploadController::_ScannerThread_BackupTask, finished.images));
    // While an end is in progress the state is left as it is; otherwise it returns to 0 and the
    // batch cursor resets.
    if (m_road.UploadState() != kEndingUploadState) {
        m_road.SetUploadState(0);
        m_batchCursor = 0;
    }
    XLog(32, L"_UIThread_OnUploadStop，成功上传的数量被置为0");
    return 0;
}

void CUploadController::ShowScanningPageCounters()
{
    // The result page clears the scanning page's counters; a scan still under way keeps its own.
    ScanCounts counts;
    // Counters are shown only when the road says a scan is on the scanning page.
    if (HasOpenView() && m_road.ScanningPageCounts(&counts))
        m_view->SetUploadCounters(counts.uploaded, counts.failed);
}

HRESULT CUploadController::_ScannerThread_BackupTask(std::vector<std::wstring> images)
{
    return CScannerMonitorController::GetInstance()->BackupTaskFiles(images);
}

void CUploadController::OnBackupFailed(const std::wstring& backupFolder)
{
    // Atomic, because GetBackupFailureCount reads the counter from another thread.
    InterlockedIncrement(&m_backupFailures);
    XLog(64, L"备份失败，图片留在扫描目录中，备份目录：%s", backupFolder.c_str());
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowBackupFailed));
}

HRESULT CUploadController::_UIThread_ShowBackupFailed()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowBackupFailed"))
        return 0;
    if (m_view)
        m_view->ShowToast(L"扫描图片备份失败，图片仍保留在扫描目录中，请检查备份目录设置", L"错误");
    return 0;
}

void CUploadController::OnPagesLeftFromBefore(const std::vector<std::wstring>& pages)
{
    // Only the page count crosses to the UI thread, not the paths.
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowPagesLeftFromBefore,
                                                 static_cast<int>(pages.size())));
}

HRESULT CUploadController::_UIThread_ShowPagesLeftFromBefore(int count)
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowPagesLeftFromBefore"))
        return 0;
    if (m_view)
        m_view->ShowToast(L"扫描目录中留有" + std::to_wstring(count) + L"张扫描开始前的图片，不作为本次扫描的图片上传",
                          L"提示");
    return 0;
}

HRESULT CUploadController::PostCloseConnections()
{
    return PostUploadStep(&CUploadController::_UploadThread_CloseConnections);
}

HRESULT CUploadController::_UploadThread_CloseConnections()
{
    if (!m_client) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    m_client->DisconnectServer();
    return 0;
}

void CUploadController::LogPagesLeftBehind()
{
    // Logs every page not uploaded at exit; nothing when every page went up.
    const std::vector<std::wstring> pages = m_road.PagesNotUploaded();
    if (pages.empty())
        return;
    XLog(64, L"退出时还有%d张图片没有上传：", static_cast<int>(pages.size()));
    for (const std::wstring& page : pages)
        XLog(64, L"未上传的图片：%s", page.c_str());
}

// ---- what the folder monitor asks for ----------------------------------------------------------

HRESULT CUploadController::ShowMalformedFileTip()
{
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    const ScanCounts counts = GetScanCounts();
    // The malformed-file tip shows only before any image was taken or uploaded.
    if (counts.images == 0 && counts.uploaded == 0)
        m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowMalformedFileTip));
    return 0;
}

HRESULT CUploadController::HideConfirmUploadEndWindow()
{
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    // On the UI thread the view is called now; elsewhere the call is posted there.
    if (m_threads.IsUIThread())
        return m_view->HideConfirmUploadEndWindow();
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_HideConfirmUploadEndWindow));
    return 0;
}

HRESULT CUploadController::GetScannerTempFolder(std::string& folder)
{
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    // The backup folder is converted to the ANSI code page; an empty folder gives E_FAIL.
    folder = WideToAnsi(m_view->GetBackupFolder());
    return folder.empty() ? E_FAIL : S_OK;
}

std::wstring CUploadController::GetBackupFolder()
{
    if (!m_view) {
        OMBI_ASSERT_OUT(kSourceName, kNoViewCondition, kNoViewMessage);
        return std::wstring();
    }
    return m_view->GetBackupFolder();
}

// ---- window steps handed to the UI thread ------------------------------------------------------

HRESULT CUploadController::_UIThread_HideScanningTips()
{
    if (!m_threads.CheckUIThread(L"_UIThread_HideScanningTips"))
        return 0;
    if (HasOpenView()) {
        // A saved image hides the malformed-file tip and the monitor's cancel button.
        m_view->ShowMalformedFileTip(false);
        m_view->ShowMonitorCancelButton(false);
    }
    return 0;
}

HRESULT CUploadController::_UIThread_ShowConnectingPanel()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowConnectingPanel"))
        return 0;
    if (HasOpenView())
        m_view->ShowConnecting();
    // A plan failure shown earlier is shown again over the connecting panel.
    KeepPlanFailureShown();
    return 0;
}

HRESULT CUploadController::_UIThread_ShowMalformedFileTip()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowMalformedFileTip"))
        return 0;
    if (HasOpenView())
        m_view->ShowMalformedFileTip(true);
    return 0;
}

HRESULT CUploadController::_UIThread_HideConfirmUploadEndWindow()
{
    if (!m_threads.CheckUIThread(L"_UIThread_HideConfirmUploadEndWindow"))
        return 0;
    if (HasOpenView())
        m_view->HideConfirmUploadEndWindow();
    return 0;
}

// ---- manual upload -----------------------------------------------------------------------------

HRESULT CUploadController::UploadManualFiles(const std::vector<std::string>& paths)
{
    // An item without files could only fail.
    if (paths.empty())
        return S_FALSE;
    CComPtr<IGeneralArray> item;
    // The whole selection becomes one array item, one string per file.
    HRESULT hr = QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    if (FAILED(hr) || !item) {
        OMBI_ASSERT_OUT(kSourceName, L"pArray", L"no array object");
        return FAILED(hr) ? hr : E_FAIL;
    }
    std::vector<std::wstring> manualFiles;
    manualFiles.reserve(paths.size());
    for (const std::string& path : paths) {
        CComPtr<IGeneralBuffer> buffer;
        hr = QuarneBase::CreateObjectNative(CLSID_GeneralBuffer, IID_IGeneralBuffer, reinterpret_cast<void**>(&buffer));
        if (FAILED(hr) || !buffer) {
            OMBI_ASSERT_OUT(kSourceName, L"pBuffer", L"no buffer object");
            return FAILED(hr) ? hr : E_FAIL;
        }
        // The ANSI bytes go into a buffer that TransformAnsiBufferToBSTR turns into a BSTR; a null
        // result becomes an empty path that is still added.
        buffer->Append(reinterpret_cast<const BYTE*>(path.data()), static_cast<ULONG>(path.size()));
        CComBSTR wide;
        QuarneBase::TransformAnsiBufferToBSTR(buffer, &wide);
        const std::wstring file = wide.m_str ? std::wstring(wide.m_str, wide.Length()) : std::wstring();
        manualFiles.push_back(file);
        item->AddString(file.c_str());
    }
    // The whole selection is one item of a task of its own, in the marking plan of now.
    if (!m_road.StartManualUpload(item, manualFiles)) {
        XLog(64, L"没有选择考试，手动上传的%d个文件不上传", static_cast<int>(manualFiles.size()));
        // With no plan, the item is dropped and nothing is queued.
        return kNoMarkingPlan;
    }
    XLog(32, L"手动上传%d个文件", static_cast<int>(manualFiles.size()));
    // Manual items always go on the first upload thread, on channel 0.
    PostWorker(IWorkerThreads::kUploadThread,
               base::NewRunnableMethod(this, &CUploadController::_UploadThread_UploadWithRetry, item, 0));
    return 0;
}

HRESULT CUploadController::_UIThread_ShowManualUploadFailed()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowManualUploadFailed"))
        return 0;
    if (!HasOpenView())
        return E_FAIL;
    // The failure page shows first, and then the scanning page's own counters are put back.
    const HRESULT shown = m_view->ShowUploadFailedResult();
    ShowScanningPageCounters();
    return shown;
}

// ---- resets ------------------------------------------------------------------------------------

HRESULT CUploadController::ResetUpload(UploadReset scope)
{
    bool stopReady = false;
    CUploadRoad::Dispatch lone;
    // The road returns the pages it gave up, and they are logged; a lone unpaired item still goes
    // up.
    LogGivenUp(m_road.ResetUpload(scope, &stopReady, &lone));
    // DispatchScanItem ignores an empty dispatch, so no check is needed here.
    DispatchScanItem(lone);
    if (scope == UploadReset::kScan)
        m_planFailureShown = false;
    // The scanner's scan goes on unless the teacher cancelled it.
    if (scope == UploadReset::kScan)
        m_scannerScanning = false;
    m_batchCursor = 0;
    XLog(32, L"CUIImp::ResetUpload成功上传的数量被置为0");
    // The tasks of before still end on the server with what went up.
    if (stopReady)
        PostSendUploadEnd();
    return 0;
}

HRESULT CUploadController::ResetUploadAndGoHome()
{
    // The reset runs even without a view; only the home tab needs one.
    ResetUpload(UploadReset::kScan);
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    m_view->ShowMainTab(MainTab::kHome);
    return 0;
}

HRESULT CUploadController::RetryAllUploads()
{
    // The road prepares its items for a full retry, and the counters shown are cleared below.
    m_road.PrepareRetryAll();
    m_scannerScanning = false;
    m_batchCursor = 0;
    // The counters start again from 0. What each task has sent is kept: the scan's end and the
    // result page count by it.
    if (HasOpenView())
        m_view->SetUploadCounters(0, 0);
    XLog(32, L"重试全部，成功上传的数量被置为0");
    // The failed items go up again; clearing the counters alone would leave them unsent.
    return PostRetryFailedUploads();
}

HRESULT CUploadController::CancelScanResult()
{
    bool stopReady = false;
    CUploadRoad::Dispatch lone;
    // The same reset as ResetUpload(kScan), but the panel reset is posted, and m_scannerScanning
    // and m_planFailureShown are left as they are.
    LogGivenUp(m_road.ResetUpload(UploadReset::kScan, &stopReady, &lone));
    DispatchScanItem(lone);
    if (stopReady)
        PostSendUploadEnd();
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ResetScannerPanel));
    return 0;
}

HRESULT CUploadController::_UIThread_ResetScannerPanel()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ResetScannerPanel"))
        return 0;
    if (const wchar_t* missing = MissingView(true)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    m_view->SetReceivedCount(0);
    m_view->SetUploadCounters(0, 0);
    m_view->ShowScannerPage(ScannerPage::kInit);
    m_view->ShowMainTab(MainTab::kHome);
    return 0;
}

// ---- the scanner path --------------------------------------------------------------------------

HRESULT CUploadController::BeginUploadScanned()
{
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_BeginUpload));
    return 0;
}

HRESULT CUploadController::_UIThread_BeginUpload()
{
    if (!m_threads.CheckUIThread(L"_UIThread_BeginUpload"))
        return 0;
    // With no images a message box shows, and nothing connects.
    if (GetScanCounts().images == 0) {
        if (m_view)
            m_view->ShowMessage(kNoImagesText, kNoImagesCaption);
        return 0;
    }
    return ConnectUploadServer(m_session.MachineId());
}

HRESULT CUploadController::_UIThread_OnScanCancel()
{
    m_scannerScanning = false;
    bool stopReady = false;
    CUploadRoad::Dispatch lone;
    LogGivenUp(m_road.ResetUpload(UploadReset::kScan, &stopReady, &lone));
    DispatchScanItem(lone);
    m_batchCursor = 0;
    XLog(32, L"取消扫描，成功上传的数量被置为0");
    if (stopReady)
        PostSendUploadEnd();
    // The reset above runs on any thread; only the window step needs the UI thread.
    if (!m_threads.IsUIThread()) {
        XLog(64, L"_UIThread_OnScanCancel非UI线程更新界面，可能引起崩溃");
        return 0;
    }
    if (const wchar_t* missing = MissingView(false)) {
        OMBI_ASSERT_OUT(kSourceName, missing, kNoViewMessage);
        return E_FAIL;
    }
    m_view->ShowMainTab(MainTab::kHome);
    return 0;
}

void CUploadController::OnScannerScanStarted()
{
    // The scanner's scan goes into the plan of now.
    m_road.TakePages();
    m_scannerScanning = true;
    ShowScanningAndConnect();
}

void CUploadController::OnScannerScanCancelled()
{
    // With the flag set, AddImage drops further pages as cancelled until
    // _UIThread_ShowScannerResult clears it.
    m_road.SetUserCancelled(true);
    m_scannerScanning = false;
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnScanCancel));
}

void CUploadController::OnScannerScanFinished()
{
    // The scanner's finish retires the open scan, as a new start would.
    m_scannerScanning = false;
    RetireOpenScan();
}

// ---- the batch path ----------------------------------------------------------------------------
// The client library announces the connection and the start of an upload task, and the images of
// the scan go up in batches from the batch cursor on. The client library never fires these
// notifications and no step sets the upload state to 2, so nothing enters this path in the
// program; the handlers are kept whole for the day it is.

HRESULT CUploadController::OnServerConnectNotify(int status)
{
    XLog(32, L"CUIImp 收到服务器连接或断开连接状态，状态码：%d", status);
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnServerConnectStatus, status));
    return 0;
}

HRESULT CUploadController::OnUploadStartNotify(int status, BSTR taskId, BSTR)
{
    // A null task id becomes empty; the road keeps the id for the batches.
    const std::wstring id = taskId ? std::wstring(taskId, SysStringLen(taskId)) : std::wstring();
    m_road.SetBatchTaskId(id);
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUploadStart, status, id));
    return 0;
}

HRESULT CUploadController::_UIThread_OnUploadStart(int status, std::wstring)
{
    XLog(64, L"收到上传开始，线程ID:%d，主线程ID:%d", GetCurrentThreadId(), m_threads.GetUIThreadId());
    if (!m_threads.CheckUIThread(L"_UIThread_OnUploadStart"))
        return 0;
    // A successful start begins the batches; any other status closes the connections and shows the
    // error.
    if (status == 0)
        return StartUploadBatch();
    PostCloseConnections();
    XLog(64, L"_UIThread_OnUploadStart失败，可能是网络连接问题");
    if (HasOpenView())
        m_view->ShowConnectError();
    XLog(64, L"_UIThread_OnUploadStart显示上传数据面板");
    return 0;
}

CComPtr<IGeneralArray> CUploadController::MakeBatchItem(const std::vector<std::wstring>& paths)
{
    // A failed creation returns null, which the callers turn into E_FAIL.
    CComPtr<IGeneralArray> item;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    if (item) {
        for (const std::wstring& path : paths)
            item->AddString(path.c_str());
    }
    return item;
}

HRESULT CUploadController::StartUploadBatch()
{
    std::vector<std::wstring> paths;
    // A manual upload sends all of its files at once; a scan sends from the cursor and needs at
    // least two images.
    if (m_road.IsManual()) {
        paths = m_road.ManualFiles();
    } else {
        if (GetScanCounts().images == 0) {
            XLog(64, L"严重错误，点击了开始上传，但上传内容为空");
            OMBI_ASSERT_OUT(kSourceName, L"!m_imageList.empty()", L"nothing to upload");
            return E_FAIL;
        }
        paths = m_road.ImagesFrom(m_batchCursor);
        // With fewer than two images left nothing goes up yet: cursor 4 with 5 images leaves one.
        if (paths.size() < 2)
            return 0;
        if (HasOpenView())
            m_view->SetUploadCounters(0, 0);
    }
    CComPtr<IGeneralArray> item = MakeBatchItem(paths);
    if (!item)
        return E_FAIL;
    PostWorker(IWorkerThreads::kUploadThread, base::NewRunnableMethod(this, &CUploadController::_UploadThread_UploadBatch,
                                                                      item, m_road.BatchTaskId()));
    return 0;
}

HRESULT CUploadController::_UploadThread_UploadBatch(CComPtr<IGeneralArray> item, std::wstring taskId)
{
    if (!item) {
        OMBI_ASSERT_OUT(kSourceName, L"item", L"no item");
        return E_INVALIDARG;
    }
    // A batch without a task id is refused before the client is called.
    if (taskId.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!taskId.empty()", L"no task id");
        return E_INVALIDARG;
    }
    if (!m_client) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    CComPtr<IDataStruct> result;
    // The returned struct is not read; the outcome comes back through OnUploadFilesNotify.
    m_client->UploadFile(0, item, CComBSTR(taskId.c_str()), &result);
    return 0;
}

HRESULT CUploadController::OnUploadFilesNotify(int errorCode, BSTR filePath)
{
    const std::wstring path = filePath ? std::wstring(filePath, SysStringLen(filePath)) : std::wstring();
    m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_OnUploadFiles, errorCode, path));
    return 0;
}

HRESULT CUploadController::_UIThread_OnUploadFiles(int status, std::wstring)
{
    if (!m_threads.CheckUIThread(L"_UIThread_OnUploadFiles"))
        return 0;
    if (status != 0) {
        XLog(64, L"_UIThread_OnUploadFiles 上传文件失败，显示错误面板");
        PostCloseConnections();
        if (HasOpenView())
            m_view->ShowConnectError();
        return 0;
    }
    XLog(32, L"_UIThread_OnUploadFiles 上传文件成功");
    if (m_road.IsManual()) {
        // Every chosen file went up in the one batch.
        const int files = static_cast<int>(m_road.ManualFiles().size());
        if (HasOpenView())
            m_view->SetUploadCounters(files, 0);
        XLog(64, L"全部任务上传完成了，向服务器提交上传结束请求");
        m_road.SetUploadState(kEndingUploadState);
        return SendUploadEnd();
    }
    // Each successful batch counts one and moves the cursor on by two images; the next batch goes
    // only if two or more remain.
    m_road.AddUploaded(1);
    const ScanCounts counts = GetScanCounts();
    if (HasOpenView())
        m_view->SetUploadCounters(counts.uploaded, counts.failed);
    m_batchCursor += 2;
    const std::vector<std::wstring> rest = m_road.ImagesFrom(m_batchCursor);
    if (rest.size() >= 2) {
        m_road.SetUploadState(kBatchUploadState);
        CComPtr<IGeneralArray> item = MakeBatchItem(rest);
        if (!item)
            return E_FAIL;
        PostWorker(IWorkerThreads::kUploadThread, base::NewRunnableMethod(
                                                      this, &CUploadController::_UploadThread_UploadBatch, item,
                                                      m_road.BatchTaskId()));
    }
    return 0;
}

HRESULT CUploadController::_UIThread_ShowScannerResult()
{
    if (!m_threads.CheckUIThread(L"_UIThread_ShowScannerResult"))
        return 0;
    // The state, the cursor, the cancel flag and the open task id are cleared even when no window
    // is open.
    m_road.SetUploadState(0);
    m_batchCursor = 0;
    m_road.SetUserCancelled(false);
    m_road.ClearOpenTaskId();
    if (!HasOpenView())
        return E_FAIL;
    return m_view->ShowScannerPage(ScannerPage::kResult);
}

HRESULT CUploadController::PostShowScannerResult()
{
    // E_FAIL only when the post itself fails.
    return m_threads.PostUITask(base::NewRunnableMethod(this, &CUploadController::_UIThread_ShowScannerResult))
               ? 0
               : E_FAIL;
}

HRESULT CUploadController::ForceScanEnd() { return CScannerMonitorController::GetInstance()->ForceScanEnd(); }

HRESULT CUploadController::ClearImageList()
{
    bool stopReady = false;
    CUploadRoad::Dispatch lone;
    // The same reset as CancelScanResult, without touching the panel.
    LogGivenUp(m_road.ResetUpload(UploadReset::kScan, &stopReady, &lone));
    DispatchScanItem(lone);
    if (stopReady)
        PostSendUploadEnd();
    return 0;
}

int CUploadController::GetFailedCount() { return GetScanCounts().failed; }

// ---- image import ------------------------------------------------------------------------------
// The copies land in the watched scan folder on ImageImportThread, one import after the other,
// and the folder monitor takes them up.

HRESULT CUploadController::ImportImageFolder(const std::wstring& folder)
{
    if (folder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!folder.empty()", L"no folder to import");
        return E_FAIL;
    }
    // The folder travels as an owned BSTR copy, so it outlives this call.
    PostWorker(IWorkerThreads::kImageImportThread,
               base::NewRunnableMethod(this, &CUploadController::_ImageImportThread_CopyImagesOwned,
                                       CComBSTR(folder.c_str())));
    return 0;
}

HRESULT CUploadController::_ImageImportThread_CopyImagesOwned(CComBSTR folder)
{
    // The owned BSTR stays alive for the whole copy.
    return _ImageImportThread_CopyImages(folder.m_str);
}

HRESULT CUploadController::_ImageImportThread_CopyImages(BSTR folder)
{
    if (!folder) {
        OMBI_ASSERT_OUT(kSourceName, L"folder", L"no folder to import");
        return E_INVALIDARG;
    }
    // SysStringLen sets the length, so the copy does not depend on a terminator.
    const std::wstring source(folder, SysStringLen(folder));
    const std::wstring scanFolder = CScannerMonitorController::GetInstance()->GetFolder();
    CImageFolderImporter::Result result;
    // A large folder does not hold up the exit.
    const HRESULT hr =
        CImageFolderImporter::CopyImages(source, scanFolder, &result, [this] { return m_road.IsExiting(); });
    // The scan folder itself, under another spelling: refused and logged by the importer.
    if (hr == E_INVALIDARG)
        return E_INVALIDARG;
    if (FAILED(hr)) {
        XLog(64, L"导入图片失败，目录无法读取：%s", source.c_str());
        return E_FAIL;
    }
    // The total logged is copied plus renamed, with renamed also given alone: 5 copied and 2
    // renamed log as 7.
    XLog(32, L"从%s导入图片%d张，改名%d张，失败%d张", source.c_str(), result.copied + result.renamed, result.renamed,
         result.failed);
    return 0;
}
