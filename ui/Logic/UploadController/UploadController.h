// CUploadController: the marking client's side of a scan, from the teacher's start of a scan to the
// result page, with the pictures chosen by hand, the resets behind the operation window's buttons,
// the scanner path's upload tasks, the batch path and the import of another folder's images. It
// owns the upload road (UploadRoad/), which pairs the images into items and keeps the tasks, and
// adds what the road leaves to its caller: the work posted to the named threads, the stop sequence
// of each task, the retry, the batch cursor, the backups and what the window shows.
//
// It lives on the UI thread; its _UploadThread_, _ScannerThread_ and _ImageImportThread_ steps run
// as tasks posted to those threads, and what they show is handed back to the UI thread. It shows
// nothing itself: the view (IUploadView) does, and without a view every step that would show
// something reports an assertion and is skipped. The sign-in state (ticket, machine id) is read
// from the session.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <atl/atl.h>
#include <base/task.h>
#include <OmbiClient/IThinOmbiClient.h>

#include "ScannerMonitor/ImageSaveObserver.h"
#include "ScannerMonitor/ScanMonitorHost.h"
#include "Threads/IWorkerThreads.h"
#include "UploadController/IUploadController.h"
#include "UploadController/IUploadView.h"
#include "UploadController/PlanRequests.h"
#include "UploadRoad/UploadRoad.h"

class CSession;

// What the upload tasks report to the UI thread: 0 success, 1 no connection, else the client
// library's code.
typedef int _paper_status;

class CUploadController : public IUploadController, public IImageSaveObserver, public IScanMonitorHost {
public:
    typedef IWorkerThreads::WorkerThread WorkerThread;

    CUploadController(IWorkerThreads& threads, CSession& session);
    CUploadController(const CUploadController&) = delete;
    CUploadController& operator=(const CUploadController&) = delete;

    // The client object stays its owner's; the controller and the road only call it.
    void SetClient(IThinOmbiClient* client);
    // The window that shows the scan; null when there is none.
    void SetView(IUploadView* view) { m_view = view; }
    // Makes the controller the folder monitor's host and starts its timer, once.
    void AttachScanMonitor();

    // The start of a scan.
    HRESULT StartScan();
    HRESULT StartMonitorFolder(const wchar_t* folder) override;
    // Runs on ScannerThread: starts the folder monitor and the first connection.
    HRESULT _UIThread_RetryUpload(std::wstring folder);
    HRESULT ConnectUploadServer(const std::string& machineId);
    HRESULT _UploadThread_ConnectServer(std::string machineId);
    HRESULT _UIThread_OnServerConnectStatus(_paper_status status);

    // Images and items. IImageSaveObserver: the folder monitor's watch thread (new files) or the
    // UI thread.
    HRESULT OnImageSaved(const ImageSaveRecord& record) override;
    HRESULT _UIThread_OnUpdateScanImageCount(int count);
    HRESULT _UploadThread_UploadWithRetry(CComPtr<IGeneralArray> item, int channel);
    HRESULT _UploadThread_UploadItem(IGeneralArray* item, int* errorCode, int channel);
    HRESULT _UIThread_OnUploadFileResult(int errorCode, std::wstring path, CComPtr<IGeneralArray> item);
    HRESULT _UploadThread_RetryFailedUploads();
    // For the retry buttons of the operation window.
    HRESULT PostRetryFailedUploads() override;
    HRESULT _UIThread_ShowUploadFailedPanel();

    // The end of a scan.
    HRESULT _UploadThread_SendUploadEnd();
    // The sink's end acknowledgement, on UploadThread inside StopUpload.
    HRESULT OnUploadStopNotify(int code, BSTR text);
    HRESULT _UIThread_OnUploadStop(_paper_status status, std::wstring url);
    HRESULT PostCloseConnections();
    HRESULT _UploadThread_CloseConnections();
    int GetPendingImageCount();
    // The backup folder of the window's settings, in the ANSI code page.
    HRESULT GetScannerTempFolder(std::string& folder);

    // IScanMonitorHost
    ScanCounts GetScanCounts() override;
    HRESULT CollectPendingImagePaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& pending) override;
    std::set<std::wstring> GetUnsentImagePaths() override;
    bool UploadUnpairedImage() override;
    HRESULT ShowMalformedFileTip() override;
    HRESULT ShowUploadFailedPanel() override;
    HRESULT SendUploadEnd() override;
    HRESULT HideConfirmUploadEndWindow() override;
    std::wstring GetBackupFolder() override;
    void OnBackupFailed(const std::wstring& backupFolder) override;
    void OnPagesLeftFromBefore(const std::vector<std::wstring>& pages) override;

    // Manual upload (paths in the ANSI code page), the resets and the scanner path.
    HRESULT UploadManualFiles(const std::vector<std::string>& paths) override;
    // scope: what the reset gives up (the window names it for each of its buttons); by default the
    // teacher's cancel of the scan.
    HRESULT ResetUpload(UploadReset scope = UploadReset::kScan) override;
    HRESULT ResetUploadAndGoHome();
    HRESULT RetryAllUploads() override;
    HRESULT CancelScanResult() override;
    HRESULT _UIThread_ResetScannerPanel();
    HRESULT BeginUploadScanned() override;
    HRESULT _UIThread_BeginUpload();
    HRESULT _UIThread_OnScanCancel();
    // The manual flag and file list, the batch cursor and the scanner's scanning flag.
    bool IsManualUpload() { return m_road.IsManual(); }
    std::vector<std::wstring> GetManualFiles() { return m_road.ManualFiles(); }
    int GetBatchCursor() const { return m_batchCursor; }
    bool IsScannerScanning() const { return m_scannerScanning; }
    void SetScannerScanning(bool scanning) { m_scannerScanning = scanning; }

    // The TWAIN scan session's scan, as its host hands it over; the pages themselves come through
    // OnImageSaved. ScannerThread: the source is enabled, the scan counts as running and the
    // upload connects.
    void OnScannerScanStarted();
    // Any thread: the teacher cancelled the scan at the scanner.
    void OnScannerScanCancelled();
    // The transfers have ended: the scan's task takes no more pages.
    void OnScannerScanFinished();

    // The batch path.
    HRESULT OnServerConnectNotify(int status);
    HRESULT OnUploadStartNotify(int status, BSTR taskId, BSTR url);
    HRESULT OnUploadFilesNotify(int errorCode, BSTR filePath);
    HRESULT _UIThread_OnUploadStart(int status, std::wstring taskId);
    HRESULT StartUploadBatch();
    HRESULT _UploadThread_UploadBatch(CComPtr<IGeneralArray> item, std::wstring taskId);
    HRESULT _UIThread_OnUploadFiles(int status, std::wstring path);
    HRESULT _UIThread_ShowScannerResult();
    HRESULT PostShowScannerResult();
    HRESULT ForceScanEnd();
    HRESULT ClearImageList();
    int GetFailedCount();

    // Image import.
    HRESULT ImportImageFolder(const std::wstring& folder) override;
    HRESULT _ImageImportThread_CopyImages(BSTR folder);

    // The marking plan of the scan to come, asked of the platform (UI thread): the scan before takes
    // no more pages, and the pages from now on wait for the answer. The name as the exam shows it;
    // the request's generation is the controller's.
    HRESULT RequestPlan(const PlanRequest& request);
    // The platform's answer to the plan request on its way (any thread): created with its id and
    // address, or refused.
    void OnPlanAnswer(bool created, const std::wstring& planId, const std::wstring& accessUrl);
    HRESULT _UIThread_OnPlanAnswer(bool created, std::wstring planId, std::wstring accessUrl);
    // How long a plan request may go unanswered before the teacher is told (30 s).
    void SetPlanAnswerWait(DWORD milliseconds) { m_planAnswerWaitMs = milliseconds; }
    // The marking plan of the current scan, given as it is (tests and measurements).
    void SetPlan(const std::wstring& planId, const std::wstring& accessUrl);
    std::wstring GetPlanId();
    std::wstring GetPlanAccessUrl() override;
    std::wstring GetTaskId();
    int GetUploadState();
    // The failed items waiting for a retry.
    size_t GetFailedItemCount();
    // The upload road itself, for tests and measurements.
    CUploadRoad& GetUploadRoad() { return m_road; }
    // Backups that could not be made during this run.
    int GetBackupFailureCount() const;

    // Exit: no further attempt starts; the pages that did not go up are named in the log.
    void RequestExit() { m_road.RequestExit(); }
    void LogPagesLeftBehind();

private:
    bool PostWorker(WorkerThread which, base::Task* task, int64_t delayMs = 0);
    // Posts a step to UploadThread: 0, or E_FAIL when the thread does not run.
    HRESULT PostUploadStep(HRESULT (CUploadController::*step)());
    void PostSendUploadEnd();
    // The open scan's task takes no more pages and ends as the end of a scan would end it: nothing
    // of it is dropped.
    void RetireOpenScan();
    // The scanning page with the pages received so far, and the connection to the sheet server.
    void ShowScanningAndConnect();
    // What is missing for a step that shows something: the condition of the assertion (no view, or
    // with open its window closed), or null.
    const wchar_t* MissingView(bool open) const;
    // A view that is there, with its window open.
    bool HasOpenView() const { return m_view && m_view->IsOpen(); }
    void DispatchScanItem(const CUploadRoad::Dispatch& dispatch);
    // Sends the plan request that was just put on its way, and looks after the wait for its answer.
    void SendPlanRequest(const PlanRequest& request);
    HRESULT _UIThread_CheckPlanAnswer(int generation, int sending);
    // The plan could not be made: the plan-error box, and the scanning page's "重试" and "取消".
    void ShowPlanFailure();
    void KeepPlanFailureShown();
    // The scanner page's counters of the scan that the scanning page counts, if any.
    void ShowScanningPageCounters();
    HRESULT _ScannerThread_BackupTask(std::vector<std::wstring> images);
    HRESULT _UIThread_ShowBackupFailed();
    HRESULT _UIThread_ShowPagesLeftFromBefore(int count);
    HRESULT _UIThread_HideScanningTips();
    HRESULT _UIThread_ShowConnectingPanel();
    HRESULT _UIThread_ShowMalformedFileTip();
    HRESULT _UIThread_HideConfirmUploadEndWindow();
    HRESULT _UIThread_ShowManualUploadFailed();
    // The import task's own copy of the folder, freed by the task.
    HRESULT _ImageImportThread_CopyImagesOwned(CComBSTR folder);
    // An item of the given paths for the batch path; null when none could be made.
    static CComPtr<IGeneralArray> MakeBatchItem(const std::vector<std::wstring>& paths);

    IWorkerThreads& m_threads;
    CSession& m_session;
    IThinOmbiClient* m_client = nullptr;
    IUploadView* m_view = nullptr;
    // Images, items, attempts, counters, failed items and the upload tasks.
    CUploadRoad m_road;
    // The marking plans asked for, one on its way at a time.
    CPlanRequests m_planRequests;
    DWORD m_planAnswerWaitMs = 30000;
    // The teacher was told that the plan of the pages could not be made, and has not asked again.
    bool m_planFailureShown = false;
    int m_batchCursor = 0;
    // Set only by the scanner path (and its tests): the scanner's own end of a scan ends its task.
    bool m_scannerScanning = false;
    volatile LONG m_backupFailures = 0;
    bool m_scanMonitorAttached = false;
};

DISABLE_RUNNABLE_METHOD_REFCOUNT(CUploadController);
