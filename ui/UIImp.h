// CUIImp: the marking client's controller. A process-wide singleton that owns the client
// library's object and the callback sink registered with it, the program's windows, five named
// worker threads, and a hidden window whose timer watches the exit-request event.
//
// The class is implemented across several files, one per concern:
//   UIImp.cpp              life cycle, binding of the client library, hidden window, exit
//   UIImpThreads.cpp       the worker threads, posting and the UI-thread check
//   UIImpSink.cpp          the sink's handlers that need no window
//   UIImpWindows.cpp       switching between the sign-in, operation and update windows
//   UIImpUpdate.cpp        the update check at start-up and the update window's operations
//   UIImpResults.cpp       exam-list results
//   UIImpLogin.cpp         sign-in, exam-list and plan requests and their results, sign-in state
//   UIImpLabelClient.cpp   starting the label client
//   UIImpUpload.cpp        the entry points of the upload road (UploadRoad/), and its windows
//   UIImpManual.cpp        manual upload, the resets and the scanner path's upload tasks
//   UIImpBatch.cpp         the batch path of the upload road
//   UIImpImport.cpp        the import of a folder's images into the scan folder
//   UIImpExit.cpp          the exit: uploads cut, threads stopped within a bound, pages left noted
//   UIImpUploadWindows.cpp the backup folder of the settings, until the settings provide it
//   UIImpTwain.cpp         the host of the TWAIN scan session (Twain/), which nothing starts
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <atl/atl.h>
#include <base/message_loop_proxy.h>
#include <base/message_pump_win.h>
#include <base/task.h>
#include <base/lock.h>
#include <base/thread.h>
#include <OmbiClient/IThinOmbiClient.h>

#include "ControllerMessages.h"
#include "ILoginController.h"
#include "IMarkingController.h"
#include "IOmbiUIEvent.h"
#include "ScannerMonitor/ImageSaveObserver.h"
#include "ScannerMonitor/ScanMonitorHost.h"
#include "ThinOmbiClientExt.h"
#include "Twain/ITwainScanHost.h"
#include "Twain/TwainScanSession.h"
#include "UIHelpCallback/UIHelpCallback.h"
#include "UploadRoad/UploadRoad.h"

class CLoginDlg;
class COperationDlg;
class CUpgradeDlg;
class CToastDlg;

// What the upload tasks report to the UI thread: 0 success, 1 no connection, else the client
// library's code.
typedef int _paper_status;

class CUIImp final : public IOmbiUIEvent,
               public ILoginController,
               public IMarkingController,
               public IImageSaveObserver,
               public IScanMonitorHost,
               public CWindowImpl<CUIImp>,
               public ToastEvent,
               public ITwainScanHost {
public:
    // The worker threads, in the order they are constructed.
    enum WorkerThread {
        kImageImportThread,
        kUploadThread,
        kUploadThread2,
        kUploadThread3,
        kScannerThread,
        kWorkerThreadCount
    };

    // The UI loop's dispatcher: every message passes FilterMessage, then is dispatched.
    class InnerMsgHandler : public base::MessagePumpWin::Dispatcher {
    public:
        bool Dispatch(const MSG& msg) override;
    };

    static CUIImp* GetInstance();
    // The instance as it stands: null before the first GetInstance.
    static CUIImp* PeekInstance();

    virtual ~CUIImp();

    // Start-up on the UI thread; E_FAIL when the UI thread has no message loop or the client
    // library cannot be bound.
    HRESULT Init();
    // After the UI loop ended by other means than ExitApplication.
    HRESULT Uninit();
    // Ends the process within the exit bound; does not return. Callable from any thread; on the UI
    // thread it also removes the operation window and its notification icon meanwhile.
    [[noreturn]] void ExitApplication();
    void CloseExitEvent();
    // Handed over by the start-up before the UI loop runs.
    void SetExitEvent(HANDLE exitEvent) { m_exitEvent = exitEvent; }
    HANDLE GetExitEvent() const { return m_exitEvent; }

    HRESULT CanCloseOperationWindow();
    LRESULT FilterMessage(MSG msg);

    // Windows.
    bool ShowLoginWindow();
    bool ShowOperationWindow();
    bool ShowUpgradeWindow();
    void BringOperationWindowToFront();
    HWND GetHiddenWindow() const { return m_hWnd; }

    // Label client.
    void PrintQRCode();
    HRESULT LaunchLabelClient(const std::wstring& userName, const std::wstring& account, const std::wstring& ticket,
                              const std::wstring& photoPath);

    // Update.
    static int GetLocalVersionNumber();
    bool CheckNeedUpgrade();
    HRESULT RequestServerVersion();
    // How long CheckNeedUpgrade waits for the answer (60000 ms).
    void SetVersionWaitTime(DWORD milliseconds) { m_versionWaitMs = milliseconds; }
    // IOmbiUIEvent
    void StartDownloadUpdate() override;
    void CancelDownloadUpdate() override;
    void InstallUpdate(std::string setupPath) override;
    // Starts the verified setup program on its own thread, which ends the program once the setup
    // program runs; lockedFile (closed by the thread) keeps the file as it was checked.
    bool StartInstallerThread(const std::wstring& setupPath, HANDLE lockedFile);
    CUpgradeDlg* GetUpgradeWindow() const { return m_pUpgradeDlg; }

    // ToastEvent
    HRESULT ShowToast(int show, CStringW text, CStringW title) override;

    // One recent sheet plan, as the plan search answers it.
    struct PlanRecord {
        std::wstring id;
        std::wstring name;
        std::wstring accessUrl;
        long schoolId = 0;
        long createdBy = 0;
        double createdOn = 0;
        int checkMode = 0;
    };

    // Requests to the client library (UI thread). Each answers 0 whatever the library answers;
    // E_INVALIDARG (Login: E_FAIL) without a client object. account and password are UTF-8.
    HRESULT Login(const std::string& account, const std::string& password);
    HRESULT RequestExamList(int schoolId, int checkMode);
    HRESULT RequestCreatePlan(BSTR planName, int schoolId, int examId);
    HRESULT FindPlans(int userId, int limit);
    // Remembers the signed-in account in the account store.
    HRESULT SaveLoginUser(IDataStruct* result);

    // Sign-in state and plan, as the results stored them.
    void GetUserName(std::wstring& userName) const { userName = m_userName; }
    void GetPhotoPath(std::wstring& photo) const { photo = m_photo; }
    // The operation window once a sign-in has made it; null before.
    COperationDlg* GetOperationWindow() const { return m_pOperationDlg; }
    HRESULT GetSchoolId(int& schoolId) const { schoolId = m_schoolId; return 0; }
    HRESULT GetUserId(int& userId) const { userId = m_userId; return 0; }
    HRESULT GetTypedAccount(std::string& account) const { account = m_typedAccount; return 0; }
    void SetPlanListExpanded(bool expanded) { m_planListExpanded = expanded; }
    bool GetPlanListExpanded() const { return m_planListExpanded; }
    void SetPlanRequested(bool requested) { m_planRequested = requested; }
    bool GetPlanRequested() const { return m_planRequested; }
    const std::vector<PlanRecord>& GetPlanRecords() const { return m_planRecords; }

    // Sink handlers.
    HRESULT OnLoginResult(IDataStruct* result);
    HRESULT OnCreatePlanResult(IDataStruct* result);
    HRESULT OnFindPlansResult(IDataStruct* result);
    HRESULT OnExamListResult(IDataStruct* result);
    HRESULT OnServerConnectNotify(int status);
    HRESULT OnUploadStartNotify(int status, BSTR taskId, BSTR url);
    HRESULT OnUploadFilesNotify(int errorCode, BSTR filePath);
    HRESULT OnUploadStopNotify(int code, BSTR text);
    HRESULT OnServerVersion(int state, int version, BSTR name);
    HRESULT OnUpdateDownloadProgress(int state, int percent, BSTR path);
    HRESULT OnLocalHttpRequest(int reserved, BSTR module, BSTR action, IDataStruct* param);

    // UI-thread tasks.
    HRESULT _UIThread_OnExamList(CComPtr<IGeneralArray> exams);

    // The client object; null when binding failed.
    IThinOmbiClient* GetClient() const { return m_pPaperOmbiClient; }
    IThinOmbiClientExt* GetSink() const { return m_sink.GetInterface(); }
    // Binds the client library loaded as module: the module when a client object results, else
    // null (the module is then freed).
    static HMODULE BindClientLibrary(HMODULE module, IThinOmbiClient** client);

    // Threads and posting.
    DWORD GetUIThreadId() const { return m_uiThreadId; }
    base::Thread& GetWorkerThread(WorkerThread which) { return *m_threads[which]; }
    bool PostUITask(base::Task* task);
    bool PostWorkerTask(WorkerThread which, base::Task* task, int64_t delayMs = 0);
    // True on the UI thread; elsewhere logs "<handler>非UI线程更新界面，可能引起崩溃" and reports an
    // assertion.
    bool CheckUIThread(const wchar_t* handlerName);

    // The upload road of a scan (UIImpUpload.cpp).
    HRESULT StartScan();
    HRESULT StartMonitorFolder(const wchar_t* folder);
    // Runs on ScannerThread: starts the folder monitor and the first connection.
    HRESULT _UIThread_RetryUpload(std::wstring folder);
    HRESULT ConnectUploadServer(const std::string& machineId);
    HRESULT _UploadThread_ConnectServer(std::string machineId);
    HRESULT _UIThread_OnServerConnectStatus(_paper_status status);
    // IImageSaveObserver: the folder monitor's watch thread (new files) or the UI thread.
    HRESULT OnImageSaved(const ImageSaveRecord& record) override;
    HRESULT _UIThread_OnUpdateScanImageCount(int count);
    HRESULT _UploadThread_UploadWithRetry(CComPtr<IGeneralArray> item, int channel);
    HRESULT _UploadThread_UploadItem(IGeneralArray* item, int* errorCode, int channel);
    HRESULT _UIThread_OnUploadFileResult(int errorCode, std::wstring path, CComPtr<IGeneralArray> item);
    HRESULT _UploadThread_RetryFailedUploads();
    // For the retry buttons of the operation window.
    HRESULT PostRetryFailedUploads();
    HRESULT _UIThread_ShowUploadFailedPanel();
    HRESULT _UploadThread_SendUploadEnd();
    HRESULT _UIThread_OnUploadStop(_paper_status status, std::wstring url);
    HRESULT PostCloseConnections();
    HRESULT _UploadThread_CloseConnections();
    int GetPendingImageCount();
    // The backup folder of the operation window's settings, in the ANSI code page.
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

    // Manual upload, resets and the scanner path (UIImpManual.cpp). paths in the ANSI code page.
    HRESULT UploadManualFiles(const std::vector<std::string>& paths);
    // scope: what the reset gives up (the window names it for each of its buttons); by default the
    // teacher's cancel of the scan.
    HRESULT ResetUpload(UploadReset scope = UploadReset::kScan);
    HRESULT ResetUploadAndGoHome();
    HRESULT RetryAllUploads();
    HRESULT CancelScanResult();
    HRESULT _UIThread_ResetScannerPanel();
    HRESULT BeginUploadScanned();
    HRESULT _UIThread_BeginUpload();
    HRESULT _UIThread_RedrawOperationWindow();
    HRESULT _UIThread_OnScanCancel();
    // The manual flag and file list, the batch cursor and the scanner's scanning flag.
    bool IsManualUpload() { return m_road.IsManual(); }
    std::vector<std::wstring> GetManualFiles() { return m_road.ManualFiles(); }
    int GetBatchCursor() const { return m_batchCursor; }
    bool IsScannerScanning() const { return m_scannerScanning; }
    void SetScannerScanning(bool scanning) { m_scannerScanning = scanning; }

    // The batch path (UIImpBatch.cpp).
    HRESULT _UIThread_OnUploadStart(int status, std::wstring taskId);
    HRESULT StartUploadBatch();
    HRESULT _UploadThread_UploadBatch(CComPtr<IGeneralArray> item, std::wstring taskId);
    HRESULT _UIThread_OnUploadFiles(int status, std::wstring path);
    HRESULT _UIThread_ShowScannerResult();
    HRESULT PostShowScannerResult();
    HRESULT ForceScanEnd();
    HRESULT ClearImageList();
    int GetFailedCount();

    // Image import (UIImpImport.cpp).
    HRESULT ImportImageFolder(const std::wstring& folder);
    HRESULT _ImageImportThread_CopyImages(BSTR folder);

    // The marking plan of the current scan; written when a plan is created.
    void SetPlan(const std::wstring& planId, const std::wstring& accessUrl);
    std::wstring GetPlanId();
    std::wstring GetPlanAccessUrl();
    std::wstring GetTaskId();
    int GetUploadState();
    // The failed items waiting for a retry.
    size_t GetFailedItemCount();
    // The upload road itself, for tests and measurements.
    CUploadRoad& GetUploadRoad() { return m_road; }
    // Backups that could not be made during this run.
    int GetBackupFailureCount() const { return static_cast<int>(InterlockedCompareExchange(const_cast<LONG*>(&m_backupFailures), 0, 0)); }

    // Runs the upload road over the given client object on the calling thread, without the
    // program's start-up, windows, update check or local server: for tests and measurements.
    HRESULT InitUploadForTest(IThinOmbiClient* client, const std::string& machineId, const std::string& ticket);

    // The TWAIN scanner road: the scan session, whose work runs on ScannerThread (nothing starts
    // it), and the UI-thread handlers of its outcomes (UIImpTwain.cpp).
    CTwainScanSession& GetTwainScanSession() { return m_twainSession; }
    HRESULT _UIThread_OnScanFinished(int count);
    HRESULT _UIThread_OnCancelSelectScannerSource(int lastError, bool accepted);
    HRESULT _UIThread_OnScannerInitFailed();
    // ITwainScanHost
    bool PostScannerTask(base::Task* task, int64_t delayMs) override;
    HRESULT PrepareTwainScan(std::string& folder, HWND& parent) override;
    void OnTwainSourceSelecting(bool selecting) override;
    void OnTwainSourceNotSelected(int lastError, bool accepted) override;
    void OnTwainScanInitFailed() override;
    void OnTwainScanStarted() override;
    void OnTwainScanCancelled() override;
    void OnTwainImagesTransferred() override;

    // Sign-in state (written by the sign-in result).
    bool IsLoggedIn() const { return m_loggedIn; }

    // Set once ExitApplication has begun: queued work may return at once.
    bool IsExiting() const { return InterlockedCompareExchange(const_cast<LONG*>(&m_exiting), 0, 0) != 0; }

    BEGIN_MSG_MAP(CUIImp)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_SHOW_LOGIN_PANEL, OnShowLoginPanel)
        MESSAGE_HANDLER(WM_SHOW_OPERATION_PANEL, OnShowOperationPanel)
        MESSAGE_HANDLER(WM_SHOW_UPGRADE_PANEL, OnShowUpgradePanel)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    static const UINT_PTR kExitCheckTimerId = 2341;
    static const UINT kExitCheckIntervalMs = 1000;
    // How long the exit waits for the worker threads. With the hidden window's look at the exit
    // event once a second, the process ends within 3 s of the request, however it is made.
    static const DWORD kExitWaitMs = 1500;

    CUIImp();
    CUIImp(const CUIImp&) = delete;
    CUIImp& operator=(const CUIImp&) = delete;

    static void DestroyInstance(void* param);

    void MoveOldTempFolder();
    void InitCrashReportInfo();
    void SetSinkHandlers();
    bool CreateHiddenWindow();
    void StartWorkerThreads();
    void StopWorkerThreads();
    bool BindClient();
    void ReportMissingClientLibrary();
    void DestroyWindows();

    // The upload road.
    // Makes the controller the folder monitor's host and starts its timer, once.
    void AttachScanMonitor();
    bool HasOperationWindow() const;
    void DispatchScanItem(const CUploadRoad::Dispatch& dispatch);
    std::string GetTicketCopy();
    HRESULT _ScannerThread_BackupTask(std::vector<std::wstring> images);
    HRESULT _UIThread_ShowBackupFailed();
    // Writes the counters of the scan that the scanning page counts, if any.
    void ShowScanningPageCounters();
    // Exit (UIImpExit.cpp): cuts the uploads and stops the worker threads, giving up after the time
    // given; true when every thread stopped.
    struct StopRequest;
    static DWORD WINAPI StopUploadsThreadProc(LPVOID param);
    bool StopUploadsWithin(DWORD milliseconds);
    void LogPagesLeftBehind();
    // Stops what runs within the bound, names the pages left behind and ends the process; on a
    // thread of its own while the caller of ExitApplication closes the windows.
    static DWORD WINAPI EndProcessThreadProc(LPVOID param);
    [[noreturn]] void EndProcess();
    // UI thread: the operation window's notification icon and the window itself.
    void CloseWindowsForExit();
    HRESULT _UIThread_HideScanningTips();
    HRESULT _UIThread_ShowConnectingPanel();
    HRESULT _UIThread_ShowMalformedFileTip();
    HRESULT _UIThread_HideConfirmUploadEndWindow();
    HRESULT _UIThread_ShowManualUploadFailed();
    // The import task's own copy of the folder, freed by the task.
    HRESULT _ImageImportThread_CopyImagesOwned(CComBSTR folder);

    LRESULT OnTimer(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnShowLoginPanel(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnShowOperationPanel(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnShowUpgradePanel(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // Windows.
    CLoginDlg* m_pLoginDlg = nullptr;
    COperationDlg* m_pOperationDlg = nullptr;
    CUpgradeDlg* m_pUpgradeDlg = nullptr;
    CToastDlg* m_pToastDlg = nullptr;

    // Client library.
    IThinOmbiClient* m_pPaperOmbiClient = nullptr;
    CThinOmbiClientExtPtr<CUIImp> m_sink;

    // Sign-in.
    bool m_loggedIn = false;
    std::wstring m_userName;
    std::wstring m_account;
    std::wstring m_photo;
    int m_schoolId = 0;
    int m_userId = 0;
    std::string m_ticket;        // UTF-8
    std::string m_typedAccount;  // as typed at sign-in

    // Operation window.
    bool m_planListExpanded = false;
    bool m_planRequested = false;
    int m_networkFlag = 1;

    std::vector<PlanRecord> m_planRecords;

    std::string m_machineId;

    // Update.
    HANDLE m_versionEvent = nullptr;
    volatile LONG m_serverVersion = 0;
    DWORD m_versionWaitMs = 60000;

    // Threads.
    base::Thread* m_threads[kWorkerThreadCount] = {};
    DWORD m_uiThreadId = 0;
    base::scoped_refptr<base::MessageLoopProxy> m_uiLoopProxy;

    // Scanner: the source selection and the scan, which the close check waits for; set by the
    // scan session and cleared by the upload road.
    bool m_scannerSourceSelecting = false;
    bool m_scannerScanning = false;
    CTwainScanSession m_twainSession;

    // The ticket, read by the upload threads under this lock.
    base::Lock m_uploadLock;
    // Images, items, attempts, counters, failed items and the upload tasks.
    CUploadRoad m_road;
    int m_batchCursor = 0;
    volatile LONG m_backupFailures = 0;
    bool m_scanMonitorAttached = false;

    // Exit.
    volatile LONG m_exiting = 0;
    HANDLE m_exitEvent = nullptr;
    HANDLE m_oldTempFolderThread = nullptr;
};

DISABLE_RUNNABLE_METHOD_REFCOUNT(CUIImp);
