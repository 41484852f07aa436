// CUIImp: the marking client's controller. A process-wide singleton that owns the client
// library's object and the callback sink registered with it, the sign-in session, the upload
// controller, the program's windows, five named worker threads, and a hidden window whose timer
// watches the exit-request event. It lives on the UI thread.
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
//   UIImpUpload.cpp        the sink's upload notifications, the scan start and the upload
//                          road's own start for tests (the upload itself: UploadController/)
//   UIImpExit.cpp          the exit: uploads cut, threads stopped within a bound, pages left noted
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
#include "Session/Session.h"
#include "ThinOmbiClientExt.h"
#include "Threads/IWorkerThreads.h"
#include "Twain/ITwainScanHost.h"
#include "Twain/TwainScanSession.h"
#include "UIHelpCallback/UIHelpCallback.h"
#include "UploadController/UploadController.h"

class CLoginDlg;
class COperationDlg;
class CUpgradeDlg;
class CToastDlg;

class CUIImp final : public IOmbiUIEvent,
                     public ILoginController,
                     public IMarkingController,
                     public IWorkerThreads,
                     public CWindowImpl<CUIImp>,
                     public ToastEvent,
                     public ITwainScanHost {
public:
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

    // The sign-in state, as the sign-in result stored it in the session.
    CSession& GetSession() { return m_session; }
    void GetUserName(std::wstring& userName) const { userName = m_session.UserName(); }
    void GetPhotoPath(std::wstring& photo) const { photo = m_session.PhotoPath(); }
    // The operation window once a sign-in has made it; null before.
    COperationDlg* GetOperationWindow() const { return m_pOperationDlg; }
    HRESULT GetSchoolId(int& schoolId) const { schoolId = m_session.SchoolId(); return 0; }
    HRESULT GetUserId(int& userId) const { userId = m_session.UserId(); return 0; }
    HRESULT GetTypedAccount(std::string& account) const { account = m_session.TypedAccount(); return 0; }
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

    // Threads and posting (IWorkerThreads).
    DWORD GetUIThreadId() const override { return m_uiThreadId; }
    base::Thread& GetWorkerThread(WorkerThread which) { return *m_threads[which]; }
    bool PostUITask(base::Task* task) override;
    bool PostDelayedUITask(base::Task* task, int64_t delayMs) override;
    bool PostWorkerTask(WorkerThread which, base::Task* task, int64_t delayMs = 0) override;
    bool CheckUIThread(const wchar_t* handlerName) override;

    // The upload of a scan, the pictures chosen by hand, the resets and the import.
    CUploadController& GetUploadController() { return m_upload; }
    // The operation window's scan start: the scanner's source choice ends, then the upload
    // controller's StartScan.
    HRESULT StartScan();

    // Runs the upload road over the given client object on the calling thread, without the
    // program's start-up, windows, update check or local server: for tests and measurements.
    HRESULT InitUploadForTest(IThinOmbiClient* client, const std::string& machineId, const std::string& ticket);

    // The TWAIN scanner road: the scan session, whose work runs on ScannerThread (nothing starts
    // it) and whose pages go to the upload controller, and the UI-thread handlers of its outcomes
    // (UIImpTwain.cpp).
    CTwainScanSession& GetTwainScanSession() { return m_twainSession; }
    HRESULT _UIThread_OnScanFinished(int count);
    HRESULT _UIThread_OnCancelSelectScannerSource(int lastError, bool accepted);
    HRESULT _UIThread_OnScannerInitFailed();
    HRESULT _UIThread_OnTwainScanCancelled();
    HRESULT _UIThread_RedrawOperationWindow();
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
    bool IsLoggedIn() const { return m_session.IsSignedIn(); }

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

    bool HasOperationWindow() const;
    // Exit (UIImpExit.cpp): cuts the uploads and stops the worker threads, giving up after the time
    // given; true when every thread stopped.
    struct StopRequest;
    static DWORD WINAPI StopUploadsThreadProc(LPVOID param);
    bool StopUploadsWithin(DWORD milliseconds);
    // Stops what runs within the bound, names the pages left behind and ends the process; on a
    // thread of its own while the caller of ExitApplication closes the windows.
    static DWORD WINAPI EndProcessThreadProc(LPVOID param);
    [[noreturn]] void EndProcess();
    // UI thread: the operation window's notification icon and the window itself.
    void CloseWindowsForExit();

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
    CSession m_session;

    // Operation window.
    bool m_planListExpanded = false;
    bool m_planRequested = false;
    int m_networkFlag = 1;

    std::vector<PlanRecord> m_planRecords;

    // Update.
    HANDLE m_versionEvent = nullptr;
    volatile LONG m_serverVersion = 0;
    DWORD m_versionWaitMs = 60000;

    // Threads.
    base::Thread* m_threads[kWorkerThreadCount] = {};
    DWORD m_uiThreadId = 0;
    base::scoped_refptr<base::MessageLoopProxy> m_uiLoopProxy;

    // The upload of a scan: its road, tasks, retries, backups and import.
    CUploadController m_upload;

    // Scanner: the source selection, which the close check waits for, set by the scan session;
    // the session itself, which hands its pages to the upload controller.
    bool m_scannerSourceSelecting = false;
    CTwainScanSession m_twainSession;

    // Exit.
    volatile LONG m_exiting = 0;
    HANDLE m_exitEvent = nullptr;
    HANDLE m_oldTempFolderThread = nullptr;
};

DISABLE_RUNNABLE_METHOD_REFCOUNT(CUIImp);
