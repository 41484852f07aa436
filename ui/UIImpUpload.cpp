// The upload road of a scan: from the teacher's start of a scan to the result page. The folder
// monitor hands every new image over, two images make an item, each item goes to one of the
// three upload threads and up through the client library, and the end command closes the task.
//
// Shared state (image list, counters, failed items, upload state, plan and task ids) is guarded
// by m_uploadLock; windows are touched only on the UI thread.
#include "UIImp.h"
#include "TextEncoding.h"
#include "RecordText.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "XLog.h"

namespace {

const wchar_t kSourceName[] = L"UIImp";
const int64_t kSpreadDelayMs = 1000;
const int kAttemptsWhenNoneFailed = 3;

int ItemImageCount(IGeneralArray* item)
{
    ULONG count = 0;
    if (item)
        item->GetCount(&count);
    return static_cast<int>(count);
}

}  // namespace

// ---- state -------------------------------------------------------------------------------------

void CUIImp::SetPlan(const std::wstring& planId, const std::wstring& accessUrl)
{
    base::AutoLock hold(m_uploadLock);
    m_planId = planId;
    m_planAccessUrl = accessUrl;
}

std::wstring CUIImp::GetPlanId()
{
    base::AutoLock hold(m_uploadLock);
    return m_planId;
}

std::wstring CUIImp::GetPlanAccessUrl()
{
    base::AutoLock hold(m_uploadLock);
    return m_planAccessUrl;
}

std::wstring CUIImp::GetTaskId()
{
    base::AutoLock hold(m_uploadLock);
    return m_taskId;
}

void CUIImp::SetTaskId(const std::wstring& taskId)
{
    base::AutoLock hold(m_uploadLock);
    m_taskId = taskId;
}

std::string CUIImp::GetTicketCopy()
{
    base::AutoLock hold(m_uploadLock);
    return m_ticket;
}

int CUIImp::GetUploadState()
{
    base::AutoLock hold(m_uploadLock);
    return m_uploadState;
}

size_t CUIImp::GetFailedItemCount()
{
    base::AutoLock hold(m_uploadLock);
    return m_failedItems.size();
}

ScanCounts CUIImp::GetScanCounts()
{
    base::AutoLock hold(m_uploadLock);
    ScanCounts counts;
    counts.images = static_cast<int>(m_images.size());
    counts.uploaded = m_uploadedCount;
    counts.failed = m_failedCount;
    return counts;
}

int CUIImp::GetPendingImageCount()
{
    base::AutoLock hold(m_uploadLock);
    return static_cast<int>(m_images.size()) - m_uploadedCount;
}

HRESULT CUIImp::CollectPendingImagePaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& pending)
{
    pending.clear();
    std::set<std::wstring> received;
    {
        base::AutoLock hold(m_uploadLock);
        for (const ImageSaveRecord& image : m_images)
            if (!image.end)
                received.insert(image.path);
    }
    for (const std::wstring& path : paths)
        if (received.find(path) == received.end())
            pending.push_back(path);
    return 0;
}

bool CUIImp::HasOperationWindow() const { return m_pOperationDlg && m_pOperationDlg->IsWindow(); }

CComPtr<IGeneralArray> CUIImp::MakeItem(const std::vector<std::wstring>& paths)
{
    CComPtr<IGeneralArray> item;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    if (item)
        for (const std::wstring& path : paths)
            item->AddString(path.c_str());
    return item;
}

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
    {
        base::AutoLock hold(m_uploadLock);
        m_images.clear();
        m_manualFiles.clear();
        m_failedItems.clear();
        m_pairedImages = 0;
        m_pairCount = 0;
        m_uploadedCount = 0;
        m_failedCount = 0;
        m_manualUpload = false;
        m_batchCursor = 0;
        m_userCancelled = false;
    }
    m_scannerScanning = false;
    m_scannerSourceSelecting = false;
    XLog(32, L"开始扫描，成功上传的数量被置为0");
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 1172, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (!m_pOperationDlg->IsWindow()) {
        QuarneBase::AssertOut(kSourceName, 1173, L"m_pOperationDlg->IsWindow()", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowScannerPage(2);
    return 0;
}

HRESULT CUIImp::StartMonitorFolder(const wchar_t* folder)
{
    if (!folder) {
        QuarneBase::AssertOut(kSourceName, 1192, L"folder", L"no scan folder");
        return E_INVALIDARG;
    }
    // The monitor's timer decides the end of every scan; it runs from the first scan on.
    AttachScanMonitor();
    PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_UIThread_RetryUpload, std::wstring(folder)));
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 1194, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowMonitorCancelButton(true);
    return 0;
}

HRESULT CUIImp::_UIThread_RetryUpload(std::wstring folder)
{
    if (!m_uiLoopProxy) {
        QuarneBase::AssertOut(kSourceName, 980, L"m_uiLoopProxy", L"no UI loop");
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
        QuarneBase::AssertOut(kSourceName, 1671, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (!m_pOperationDlg->IsWindow()) {
        QuarneBase::AssertOut(kSourceName, 1672, L"m_pOperationDlg->IsWindow()", L"no operation window");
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
        QuarneBase::AssertOut(kSourceName, 1707, L"!machineId.empty() && !ticket.empty()", L"no user id or ticket");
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
            QuarneBase::AssertOut(kSourceName, 1604, L"m_pOperationDlg", L"no operation window");
            return E_FAIL;
        }
        if (!m_pOperationDlg->IsWindow()) {
            QuarneBase::AssertOut(kSourceName, 1605, L"m_pOperationDlg->IsWindow()", L"no operation window");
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
            QuarneBase::AssertOut(kSourceName, 1581, L"m_pOperationDlg", L"no operation window");
            return E_FAIL;
        }
        if (!m_pOperationDlg->IsWindow()) {
            QuarneBase::AssertOut(kSourceName, 1582, L"m_pOperationDlg->IsWindow()", L"no operation window");
            return E_FAIL;
        }
        m_pOperationDlg->SetUploadCounters(0, 0);
        break;
    case 2:
    case 3:
        // The batch path (state 2) has no way in; state 3 waits for the end's acknowledgement.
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
        QuarneBase::AssertOut(kSourceName, 776, L"m_pOperationDlg", L"no operation window");
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_HideScanningTips));

    CComPtr<IGeneralArray> item;
    int count = 0;
    int pairNumber = 0;
    bool beforeFirstSuccess = false;
    {
        base::AutoLock hold(m_uploadLock);
        if (m_userCancelled) {
            m_taskId.clear();
            XLog(64, L"用户点击了取消扫描");
            return 0;
        }
        if (record.end) {
            if (static_cast<int>(m_images.size()) == m_uploadedCount)
                XLog(64, L"共收到%d张图片", static_cast<int>(m_images.size()));
            return 0;
        }
        if (!m_uiLoopProxy) {
            QuarneBase::AssertOut(kSourceName, 792, L"m_uiLoopProxy", L"no UI loop");
            return E_FAIL;
        }
        m_images.push_back(record);
        count = static_cast<int>(m_images.size());
        // The newest image and the one before it, unless that one went up on its own already.
        if (count - m_pairedImages >= 2) {
            item = MakeItem({m_images[count - 1].path, m_images[count - 2].path});
            m_pairedImages = count;
            pairNumber = ++m_pairCount;
            beforeFirstSuccess = m_uploadedCount <= 0;
        }
    }
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUpdateScanImageCount, count));
    if (item)
        DispatchScanItem(item, pairNumber, beforeFirstSuccess);
    return 0;
}

void CUIImp::DispatchScanItem(CComPtr<IGeneralArray> item, int pairNumber, bool beforeFirstSuccess)
{
    // Until an item has gone up, everything waits in line on UploadThread; then the items are
    // spread over the three channels.
    if (beforeFirstSuccess)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, item, 0));
    else if (pairNumber % 2 == 0)
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, item, 0),
                       kSpreadDelayMs);
    else if (pairNumber % 3 == 0)
        PostWorkerTask(kUploadThread3, base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, item, 2),
                       kSpreadDelayMs);
    else
        PostWorkerTask(kUploadThread2, base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, item, 1),
                       kSpreadDelayMs);
}

bool CUIImp::UploadUnpairedImage()
{
    CComPtr<IGeneralArray> item;
    std::wstring path;
    {
        base::AutoLock hold(m_uploadLock);
        const int count = static_cast<int>(m_images.size());
        if (count - m_pairedImages != 1)
            return false;
        path = m_images[count - 1].path;
        item = MakeItem({path});
        m_pairedImages = count;
    }
    XLog(64, L"扫描结束时剩余一张未配对的图片，单独上传：%s", path.c_str());
    PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_UploadWithRetry, item, 0));
    return true;
}

HRESULT CUIImp::_UIThread_OnUpdateScanImageCount(int count)
{
    if (!CheckUIThread(L"_UIThread_OnUpdateScanImageCount"))
        return 0;
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 863, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowScannerPage(4);
    m_pOperationDlg->SetReceivedCount(count);
    return 0;
}

HRESULT CUIImp::_UploadThread_UploadWithRetry(CComPtr<IGeneralArray> item, int channel)
{
    if (!item) {
        QuarneBase::AssertOut(kSourceName, 1903, L"item", L"no item");
        return E_INVALIDARG;
    }
    int attempts;
    {
        base::AutoLock hold(m_uploadLock);
        attempts = m_failedItems.empty() ? kAttemptsWhenNoneFailed : 1;
    }
    XLog(64, L"重试次数为：%d", attempts);
    int errorCode = -1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const DWORD start = GetTickCount();
        const HRESULT hr = _UploadThread_UploadItem(item, &errorCode, channel);
        XLog(32, L"上传一张图片，耗时为：%d ms ，重试次数为：%d", static_cast<int>(GetTickCount() - start), attempt);
        if ((SUCCEEDED(hr) && errorCode == 0) || IsExiting())
            break;
    }
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadFileResult, errorCode, std::wstring(), item));
    return 0;
}

HRESULT CUIImp::_UploadThread_UploadItem(IGeneralArray* item, int* errorCode, int channel)
{
    if (!item || !errorCode) {
        QuarneBase::AssertOut(kSourceName, 1768, L"item", L"no item");
        return E_INVALIDARG;
    }
    const std::wstring planId = GetPlanId();
    if (planId.empty()) {
        QuarneBase::AssertOut(kSourceName, 1769, L"!m_planId.empty()", L"no marking plan");
        return E_FAIL;
    }
    if (ItemImageCount(item) == 0) {
        QuarneBase::AssertOut(kSourceName, 1772, L"count > 0", L"an item without images");
        return E_FAIL;
    }
    if (!m_pPaperOmbiClient) {
        QuarneBase::AssertOut(kSourceName, 1774, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    if (!m_uiLoopProxy) {
        QuarneBase::AssertOut(kSourceName, 1775, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }

    int result = -1;
    HRESULT hr = m_pPaperOmbiClient->ConnectServer(m_machineId.c_str(), GetTicketCopy().c_str(), &result);
    if (FAILED(hr) || result != 0) {
        XLog(64, L"连接服务器失败，发送文件失败");
        *errorCode = result;
        return E_FAIL;
    }

    std::wstring taskId = GetTaskId();
    if (taskId.empty()) {
        CComPtr<IDataStruct> started;
        hr = m_pPaperOmbiClient->StartUpload(CComBSTR(planId.c_str()), &started);
        if (FAILED(hr) || !started) {
            XLog(64, L"获取taskId失败，发送文件失败");
            *errorCode = -3;
            return E_FAIL;
        }
        LONG startCode = -1;
        started->GetInt(L"errorCode", &startCode);
        taskId = StringOf(started, L"taskId");
        const std::wstring url = StringOf(started, L"url");
        SetTaskId(taskId);
        XLog(64, L"上传文件，获取到的taskId:%s url:%s errorCode:%d", taskId.c_str(), url.c_str(),
             static_cast<int>(startCode));
        if (startCode != 0) {
            *errorCode = startCode;
            XLog(64, L"获取taskId失败，发送文件失败，错误码：%d", static_cast<int>(startCode));
            return E_FAIL;
        }
    }
    if (taskId.empty()) {
        QuarneBase::AssertOut(kSourceName, 1812, L"!m_taskId.empty()", L"no task id");
        return E_FAIL;
    }

    CComPtr<IDataStruct> uploaded;
    hr = m_pPaperOmbiClient->UploadFile(channel, item, CComBSTR(taskId.c_str()), &uploaded);
    if (FAILED(hr) || !uploaded) {
        XLog(64, L"调用m_pPaperOmbiClient->UploadFile失败，上传文件失败");
        *errorCode = -5;
        return E_FAIL;
    }
    LONG uploadCode = -1;
    uploaded->GetInt(L"errorCode", &uploadCode);
    XLog(32, L"上传单个文件结束，文件路径：%s 错误码：%d", StringOf(uploaded, L"filePath").c_str(),
         static_cast<int>(uploadCode));
    *errorCode = uploadCode;
    if (uploadCode == 0)
        return 0;
    QuarneBase::AssertOut(kSourceName, 1842, L"errorCode == 0", L"the upload failed");
    return E_FAIL;
}

HRESULT CUIImp::_UIThread_OnUploadFileResult(int errorCode, std::wstring path, CComPtr<IGeneralArray> item)
{
    if (!CheckUIThread(L"_UIThread_OnUploadFileResult"))
        return 0;
    const int images = ItemImageCount(item);
    int uploaded;
    int failed;
    if (errorCode != 0) {
        {
            base::AutoLock hold(m_uploadLock);
            m_failedCount += images;
            if (item)
                m_failedItems.push_back(item);
            uploaded = m_uploadedCount;
            failed = m_failedCount;
        }
        if (HasOperationWindow())
            m_pOperationDlg->SetUploadCounters(uploaded, failed);
        XLog(64, L"当前失败上传图片个数：%d", failed);
        XLog(64, L"UI层收到上传文件失败回调，错误码：%d 文件路径：%s", errorCode, path.c_str());
        return 0;
    }

    XLog(32, L"UI层收到上传文件成功回调，文件路径：%s", path.c_str());
    bool manual;
    int received = 0;
    {
        base::AutoLock hold(m_uploadLock);
        manual = m_manualUpload;
        if (manual) {
            m_uploadedCount = static_cast<int>(m_manualFiles.size());
            m_failedCount = 0;
        } else {
            m_uploadedCount += images;
        }
        uploaded = m_uploadedCount;
        failed = m_failedCount;
        received = static_cast<int>(m_images.size());
    }
    if (manual) {
        PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
        return 0;
    }
    if (HasOperationWindow())
        m_pOperationDlg->SetUploadCounters(uploaded, failed);
    XLog(32, L"成功上传数量数量：%d", uploaded);
    if (received == uploaded && CScannerMonitorController::GetInstance()->IsWaitOver())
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
        QuarneBase::AssertOut(kSourceName, 1849, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    m_pPaperOmbiClient->DisconnectServer();

    std::vector<CComPtr<IGeneralArray>> items;
    int pending;
    {
        base::AutoLock hold(m_uploadLock);
        items.swap(m_failedItems);
        m_failedCount = 0;
        pending = static_cast<int>(m_images.size()) - m_uploadedCount;
    }
    bool anyFailed = false;
    for (const CComPtr<IGeneralArray>& item : items) {
        int errorCode = -1;
        const HRESULT hr = _UploadThread_UploadItem(item, &errorCode, 0);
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
            {
                base::AutoLock hold(m_uploadLock);
                m_uploadState = 3;
            }
            PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd));
        }
    }
    if (anyFailed) {
        if (!m_uiLoopProxy) {
            QuarneBase::AssertOut(kSourceName, 1878, L"m_uiLoopProxy", L"no UI loop");
            return E_FAIL;
        }
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowUploadFailedPanel));
    }
    return 0;
}

HRESULT CUIImp::ShowUploadFailedPanel()
{
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 1886, L"m_pOperationDlg", L"no operation window");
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
        QuarneBase::AssertOut(kSourceName, 1893, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    m_pOperationDlg->ShowConnectErrorPanel();
    return 0;
}

// ---- the end of a scan -------------------------------------------------------------------------

HRESULT CUIImp::SendUploadEnd()
{
    {
        base::AutoLock hold(m_uploadLock);
        m_uploadState = 3;
    }
    return PostWorkerTask(kUploadThread, base::NewRunnableMethod(this, &CUIImp::_UploadThread_SendUploadEnd)) ? 0
                                                                                                             : E_FAIL;
}

HRESULT CUIImp::_UploadThread_SendUploadEnd()
{
    XLog(32, L"上传线程开始停止上传指令，线程ID:%d", GetCurrentThreadId());
    if (!m_pPaperOmbiClient) {
        QuarneBase::AssertOut(kSourceName, 1682, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    int result = 0;
    const HRESULT hr = m_pPaperOmbiClient->ConnectServer(m_machineId.c_str(), GetTicketCopy().c_str(), &result);
    if (FAILED(hr) || result != 0) {
        XLog(64, L"连接服务器失败，发送文件结束指令失败");
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_ShowUploadFailedPanel));
        return E_FAIL;
    }
    // The library acknowledges once per channel inside StopUpload, on this thread. The scan ends
    // once, with the worst of the acknowledgements: a single failed channel keeps the counters
    // and the folder for a retry.
    m_collectingStopAcks = true;
    m_stopAckCount = 0;
    m_stopAckCode = 0;
    m_pPaperOmbiClient->StopUpload(CComBSTR(GetTaskId().c_str()));
    m_collectingStopAcks = false;
    if (m_stopAckCount > 0)
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadStop, m_stopAckCode, GetPlanAccessUrl()));
    return 0;
}

HRESULT CUIImp::OnUploadStopNotify(int code, BSTR text)
{
    const std::wstring url = GetPlanAccessUrl();
    XLog(32, L"上传任务结束，taskid:%s 结果url：%s", GetTaskId().c_str(), text ? text : L"");
    if (url.empty())
        XLog(64, L"上传完成，但服务器端返回的url路径为空");
    if (m_collectingStopAcks && m_threads[kUploadThread] &&
        GetCurrentThreadId() == m_threads[kUploadThread]->thread_id()) {
        ++m_stopAckCount;
        if (code != 0 && m_stopAckCode == 0)
            m_stopAckCode = code;
        return 0;
    }
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUploadStop, code, url));
    return 0;
}

HRESULT CUIImp::_UIThread_OnUploadStop(_paper_status status, std::wstring url)
{
    XLog(64, L"收到上传结束，线程ID:%d", GetCurrentThreadId());
    if (GetCurrentThreadId() != m_uiThreadId) {
        XLog(64, L"_UIThread_OnUploadStop非UI线程更新界面，可能引起崩溃");
        QuarneBase::AssertOut(kSourceName, 1416, L"GetCurrentThreadId() == m_uiThreadId", L"_UIThread_OnUploadStop");
        return 0;
    }
    if (status != 0) {
        PostCloseConnections();
        {
            base::AutoLock hold(m_uploadLock);
            m_uploadState = 3;
        }
        if (HasOperationWindow())
            m_pOperationDlg->ShowConnectErrorPanel();
        return 0;
    }

    int uploaded;
    {
        base::AutoLock hold(m_uploadLock);
        uploaded = m_uploadedCount;
    }
    XLog(32, L"_UIThread_OnUploadStop 开始之前，成功上传的数量被置为:%d", uploaded);
    if (HasOperationWindow() && uploaded >= 1) {
        XLog(32, L"_UIThread_OnUploadStop 开始之前，设置成功上传结果");
        m_pOperationDlg->ShowWindow(SW_SHOWNORMAL);
        m_pOperationDlg->SwitchMainTab(2);
        m_pOperationDlg->ShowUploadResult(url, uploaded);
    }
    PostCloseConnections();
    CScannerMonitorController::GetInstance()->BackupScanFolder();
    {
        base::AutoLock hold(m_uploadLock);
        m_uploadState = 0;
        m_batchCursor = 0;
        m_images.clear();
        m_pairedImages = 0;
        m_pairCount = 0;
        m_manualFiles.clear();
        m_failedItems.clear();
        m_failedCount = 0;
        m_uploadedCount = 0;
        m_userCancelled = false;
        m_taskId.clear();
    }
    XLog(32, L"_UIThread_OnUploadStop，成功上传的数量被置为0");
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
        QuarneBase::AssertOut(kSourceName, 1459, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    m_pPaperOmbiClient->DisconnectServer();
    return 0;
}

// ---- what the folder monitor asks for ----------------------------------------------------------

HRESULT CUIImp::ShowMalformedFileTip()
{
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 696, L"m_pOperationDlg", L"no operation window");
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
        QuarneBase::AssertOut(kSourceName, 54, L"m_pOperationDlg", L"no operation window");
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
        QuarneBase::AssertOut(kSourceName, 531, L"m_pOperationDlg", L"no operation window");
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
