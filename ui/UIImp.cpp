// The controller's life cycle: construction, start-up, the binding of the client library, the
// hidden window with its exit check, and the end after the UI loop (the exit: UIImpExit.cpp).
#include "UIImp.h"

#include <stdio.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <base/at_exit_manager.h>

#include "CrashReport.h"
#include "FileHelper.h"
#include "ImageImport/ImageFolderImporter.h"
#include "MachineId.h"
#include "OperationDlg/OperationDlg.h"
#include "PathHelper.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "SystemDialogs/SystemDialogs.h"
#include "UIAdapter.h"
#include "UserStorage/UserStorageServiceImpl.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

// Source tag passed with every assertion report in this file.
const wchar_t kSourceName[] = L"UIImp";
const wchar_t kClientLibraryName[] = L"OmbiClient.dll";

// Set by GetInstance and cleared by DestroyInstance before the delete.
CUIImp* g_instance = nullptr;

// Keeps the moved folder's path for a moment; the folder itself is left alone, as it holds the
// previous run's default backups.
DWORD WINAPI OldTempFolderThreadProc(LPVOID param)
{
    std::string* movedFolder = static_cast<std::string*>(param);
    Sleep(200);
    delete movedFolder;
    return 0;
}

// Owns one IDataStruct made by the base library. It holds null when creation fails and releases
// the object once when the scope ends; copying is deleted so the release never happens twice.
class ScopedDataStruct {
public:
    ScopedDataStruct()
    {
        void* created = nullptr;
        if (SUCCEEDED(QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, &created)))
            m_record = static_cast<IDataStruct*>(created);
    }
    ~ScopedDataStruct()
    {
        if (m_record)
            m_record->Release();
    }
    ScopedDataStruct(const ScopedDataStruct&) = delete;
    ScopedDataStruct& operator=(const ScopedDataStruct&) = delete;

    IDataStruct* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }

private:
    IDataStruct* m_record = nullptr;
};

// Reads one text through the given ISoftwareHelp getter. A failed call and an empty text both
// yield "[n/a]", so the crash report always gets a value; the length-based copy keeps the whole
// BSTR.
std::wstring ReadNamedText(ISoftwareHelp* help, HRESULT (STDMETHODCALLTYPE ISoftwareHelp::*getter)(BSTR*))
{
    CComBSTR text;
    if (FAILED((help->*getter)(&text)) || text.Length() == 0)
        return L"[n/a]";
    return std::wstring(text.m_str, text.Length());
}

}  // namespace

// On first use, registers DestroyInstance with the at-exit manager, so the single instance is
// deleted when the manager runs its callbacks.
CUIImp* CUIImp::GetInstance()
{
    if (!g_instance) {
        base::AtExitManager::RegisterCallback(&CUIImp::DestroyInstance, nullptr);
        g_instance = new CUIImp();
    }
    return g_instance;
}

CUIImp* CUIImp::PeekInstance() { return g_instance; }

void CUIImp::DestroyInstance(void*)
{
    // g_instance is cleared before the delete, so code reached from the destructor sees
    // PeekInstance return null rather than a half-destroyed object.
    CUIImp* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}

// Members are built in declaration order, so m_session and m_upload already exist when m_upload
// and m_twainSession take them.
CUIImp::CUIImp() : m_sink(this), m_upload(*this, m_session), m_twainSession(this, &m_upload)
{
    // Index i names m_threads[i]. The threads are only created here; StartWorkerThreads starts
    // them later.
    static const char* const names[kWorkerThreadCount] = {"ImageImportThread", "UploadThread", "UploadThread2",
                                                          "UploadThread3", "ScannerThread"};
    for (int i = 0; i < kWorkerThreadCount; ++i)
        m_threads[i] = new base::Thread(names[i]);
    MoveOldTempFolder();
}

CUIImp::~CUIImp()
{
    // The sink is unregistered while the client object is still alive, and the client is released
    // only after every worker thread has stopped.
    if (m_pPaperOmbiClient && m_sink.Get())
        m_pPaperOmbiClient->UnregisterCallback(m_sink.GetInterface());
    DestroyWindows();
    m_sink.Reset();
    m_uiLoopProxy = nullptr;
    // Threads stop in reverse order of creation, ScannerThread first.
    for (int i = kWorkerThreadCount - 1; i >= 0; --i) {
        if (m_threads[i]) {
            m_threads[i]->Stop();
            delete m_threads[i];
            m_threads[i] = nullptr;
        }
    }
    if (m_pPaperOmbiClient) {
        m_pPaperOmbiClient->Release();
        m_pPaperOmbiClient = nullptr;
    }
    if (m_versionEvent)
        CloseHandle(m_versionEvent);
    if (m_oldTempFolderThread)
        CloseHandle(m_oldTempFolderThread);
    CloseExitEvent();
}

void CUIImp::MoveOldTempFolder()
{
    // With an empty temp dir, nothing is moved or created.
    const std::string tempDir = GetTempDir();
    if (tempDir.empty())
        return;
    const std::string folder = tempDir + "OmbiFolder";
    const std::string movedFolder = folder + "_1";
    // Example: for tempDir "C:\Temp\", the folder "C:\Temp\OmbiFolder" is renamed to
    // "C:\Temp\OmbiFolder_1", then a folder is created under the old name; the creation runs
    // whether or not the rename succeeded.
    rename(folder.c_str(), movedFolder.c_str());
    Sleep(30);
    CreateDirectoryRecursive(folder);

    // The thread owns this heap copy and deletes it; if the thread cannot start, the copy is
    // deleted here instead. With nothrow, an allocation failure gives null instead of throwing.
    std::string* threadCopy = new (std::nothrow) std::string(movedFolder);
    if (!threadCopy) {
        OMBI_ASSERT_OUT(kSourceName, L"threadCopy", L"no memory for the moved folder's path");
        return;
    }
    // The handle is kept only so the destructor can close it.
    m_oldTempFolderThread = CreateThread(nullptr, 0, OldTempFolderThreadProc, threadCopy, 0, nullptr);
    if (!m_oldTempFolderThread) {
        OMBI_ASSERT_OUT(kSourceName, L"m_oldTempFolderThread", L"the folder thread did not start");
        delete threadCopy;
    }
}

void CUIImp::InitCrashReportInfo()
{
    void* object = nullptr;
    // A failure, or a success that returns no object, leaves the crash report without client
    // information.
    if (FAILED(QuarneBase::GetNamedObject(L"SoftwareHelpImpl", GUID_NULL, IID_ISoftwareHelp, &object)) || !object) {
        OMBI_ASSERT_OUT(kSourceName, L"SoftwareHelpImpl", L"no client information for crash reports");
        return;
    }
    CComPtr<ISoftwareHelp> help;
    // Attach takes over the reference GetNamedObject returned, so the CComPtr releases it once at
    // scope end with no extra AddRef.
    help.Attach(static_cast<ISoftwareHelp*>(object));
    const std::wstring ip = ReadNamedText(help, &ISoftwareHelp::GetIpAddress);
    const std::wstring pcCode = ReadNamedText(help, &ISoftwareHelp::GetPcCode);
    CCrashReport::GetInstance()->SetClientInfo(ip.c_str(), pcCode.c_str());
}

HRESULT CUIImp::Init()
{
    InitCrashReportInfo();
    // The avatar control shows the signed-in teacher's photo.
    CUIAdapter::GetInstance()->SetPhotoSource([this] { return m_session.PhotoPath(); });
    // The adapter starts before any window is made, as its Init requires.
    CUIAdapter::GetInstance()->Init();
    m_upload.AttachScanMonitor();
    CImageFolderImporter::RemoveLeftoverCopies(CScannerMonitorController::GetInstance()->GetScanDirectory());
    CUserStorageServiceImpl::GetInstance()->Open();
    SetSinkHandlers();

    // The thread id and loop proxy are captured here, so Init must run on the UI thread that later
    // posts are aimed at.
    m_uiThreadId = GetCurrentThreadId();
    m_uiLoopProxy = base::MessageLoopProxy::current();
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(kSourceName, L"m_uiLoopProxy", L"the UI thread has no message loop");
        return E_FAIL;
    }

    // The hidden window must exist before the panel messages below are posted to m_hWnd.
    CreateHiddenWindow();

    // The event is auto-reset and starts unsignalled; if it is missing, this is only reported and
    // start-up goes on.
    m_versionEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_versionEvent)
        OMBI_ASSERT_OUT(kSourceName, L"m_versionEvent", L"no version event");

    m_session.SetMachineId(GetMachineId());

    // Without a client object, the user is told to reinstall and Init returns E_FAIL before any
    // client call.
    if (!BindClient()) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"OmbiClient.dll could not be bound");
        ReportMissingClientLibrary();
        return E_FAIL;
    }

    // The upload controller gets the client before the library is initialised, and the sink is
    // registered before the worker threads start and before any upload or server call that may
    // report through it.
    m_upload.SetClient(m_pPaperOmbiClient);
    m_pPaperOmbiClient->Init();
    m_pPaperOmbiClient->SetDataPath(GetCommonAppDataDir().c_str());
    m_pPaperOmbiClient->RegisterCallback(m_sink.GetInterface());

    StartWorkerThreads();

    XLog(64, L"初始化上传类");
    m_pPaperOmbiClient->InitDataUpload();

    // CheckNeedUpgrade may wait up to m_versionWaitMs for the server's answer. The panel is posted
    // rather than shown, so it appears once the UI loop runs after Init returns.
    if (CheckNeedUpgrade()) {
        XLog(64, L"show upgrade panel");
        ::PostMessageW(m_hWnd, WM_SHOW_UPGRADE_PANEL, 0, 0);
    } else {
        XLog(64, L"show login panel");
        ::PostMessageW(m_hWnd, WM_SHOW_LOGIN_PANEL, 0, 0);
    }

    XLog(64, L"initialize toast");
    UIToastCallback::GetInstance()->SetTarget(this);

    XLog(64, L"begin staring http server");
    m_pPaperOmbiClient->StartHttpServer();
    XLog(64, L"end staring http server");
    // Returns 0 once the client is bound, whatever the later calls answer.
    return 0;
}

HRESULT CUIImp::Uninit()
{
    XLog(64, L"反初始化上传类");
    // Without a client object, nothing is stopped or closed and the result is E_INVALIDARG.
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    // The library deletes the channels only once no call is inside them.
    StopUploadsWithin(kExitWaitMs);
    // Runs after the bounded stop, so it logs whatever is still unsent.
    m_upload.LogPagesLeftBehind();
    if (m_sink.Get())
        m_sink->ClearHandlers();
    CUserStorageServiceImpl::GetInstance()->Close();
    CScannerMonitorController::GetInstance()->StopTimer();
    CUIAdapter::GetInstance()->Uninit();
    return 0;
}

bool CUIImp::CreateHiddenWindow()
{
    // Without WS_VISIBLE the window is never shown; it only carries the exit-check timer, ticking
    // every 1000 ms, and the panel messages.
    if (!Create(nullptr, nullptr, nullptr, WS_OVERLAPPEDWINDOW))
        return false;
    ::SetTimer(m_hWnd, kExitCheckTimerId, kExitCheckIntervalMs, nullptr);
    return true;
}

bool CUIImp::BindClient()
{
    // Cleared first because BindClientLibrary judges success by *client being non-null; a
    // LoadLibraryW failure leaves it null and the result false.
    m_pPaperOmbiClient = nullptr;
    HMODULE module = LoadLibraryW(kClientLibraryName);
    if (module)
        BindClientLibrary(module, &m_pPaperOmbiClient);
    return m_pPaperOmbiClient != nullptr;
}

HMODULE CUIImp::BindClientLibrary(HMODULE module, IThinOmbiClient** client)
{
    // The client object is made through the module's own DllGetClassObject and class factory
    // rather than CoCreateInstance. The factory is released at once, while the created object
    // keeps its own reference.
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
    GetClassObjectFunction getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject) {
        IClassFactory* factory = nullptr;
        getClassObject(CLSID_ITOmbiClient, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (factory) {
            factory->CreateInstance(nullptr, IID_IThinOmbiClient, reinterpret_cast<void**>(client));
            factory->Release();
        }
    }
    // On success the module stays loaded and is returned; on any failure it is freed and null is
    // returned.
    if (*client)
        return module;
    FreeLibrary(module);
    return nullptr;
}

void CUIImp::ReportMissingClientLibrary()
{
    XLog(64, L"加载OmbiClient.dll失败，程序退出");
    ::MessageBoxW(nullptr, L"程序文件OmbiClient.dll缺失或已损坏，请重新安装Ombi阅卷客户端。", L"错误",
                  MB_OK | MB_ICONERROR);
}

LRESULT CUIImp::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // Polls the exit event with a zero timeout once per tick; both null and INVALID_HANDLE_VALUE
    // count as no event. Ticks of any other timer id are ignored.
    if (wParam == kExitCheckTimerId && m_exitEvent && m_exitEvent != INVALID_HANDLE_VALUE &&
        WaitForSingleObject(m_exitEvent, 0) == WAIT_OBJECT_0) {
        XLog(32, L"收到退出事件");
        // ExitApplication does not return.
        ExitApplication();
    }
    return 0;
}

LRESULT CUIImp::OnShowLoginPanel(UINT, WPARAM, LPARAM, BOOL&)
{
    ShowLoginWindow();
    // Each of the three panel handlers returns 1 after showing its window.
    return 1;
}

LRESULT CUIImp::OnShowOperationPanel(UINT, WPARAM, LPARAM, BOOL&)
{
    ShowOperationWindow();
    return 1;
}

LRESULT CUIImp::OnShowUpgradePanel(UINT, WPARAM, LPARAM, BOOL&)
{
    ShowUpgradeWindow();
    return 1;
}

LRESULT CUIImp::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    ::KillTimer(m_hWnd, kExitCheckTimerId);
    ::PostMessageW(m_hWnd, WM_QUIT, 0, 0);
    // The posted WM_QUIT ends the UI loop once this destroy finishes. handled is set to FALSE so
    // ATL's default WM_DESTROY handling still runs.
    m_hWnd = nullptr;
    handled = FALSE;
    return 0;
}

void CUIImp::CloseExitEvent()
{
    // Closing leaves m_exitEvent null, so a second call, such as the destructor's, does nothing.
    if (m_exitEvent && m_exitEvent != INVALID_HANDLE_VALUE)
        CloseHandle(m_exitEvent);
    m_exitEvent = nullptr;
}

HRESULT CUIImp::CanCloseOperationWindow()
{
    // The two busy checks refuse the close with a toast; the unsent check asks the user instead.
    if (m_scannerSourceSelecting) {
        UIToastCallback::GetInstance()->ShowToast(L"请先关闭扫描仪选择窗口", L"错误");
        return E_FAIL;
    }
    if (m_upload.IsScannerScanning()) {
        UIToastCallback::GetInstance()->ShowToast(L"扫描处理中，请先取消扫描...", L"错误");
        return E_FAIL;
    }
    // Pages waiting, on their way or failed would be left behind, and the next start's backup
    // would move them out of the scan folder unsent: the teacher decides.
    const int unsent = static_cast<int>(m_upload.GetUnsentImagePaths().size());
    if (unsent > 0) {
        // Example: with 3 unsent pages, the question shows 3 in place of %d. _snwprintf does not
        // terminate a truncated result, hence the forced zero in the last slot.
        wchar_t question[96];
        _snwprintf(question, 96, L"还有%d张图片没有上传，确认要退出吗？", unsent);
        question[95] = 0;
        XLog(64, L"关闭窗口时还有%d张图片没有上传", unsent);
        // Without an operation window, the message box has no owner.
        const HWND owner = HasOperationWindow() ? m_pOperationDlg->m_hWnd : nullptr;
        // Any answer but OK, such as Cancel, keeps the window open and the uploads going.
        if (GetSystemDialogs()->ShowMessageBox(owner, question, L"提示", MB_OKCANCEL) != IDOK) {
            XLog(64, L"用户选择不退出，继续上传");
            return E_FAIL;
        }
    }
    // 0 means the window may close.
    return 0;
}

LRESULT CUIImp::FilterMessage(MSG msg)
{
    ScopedDataStruct record;
    if (record) {
        record->SetUInt(L"hwnd", static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(msg.hwnd)));
        record->SetUInt(L"message", msg.message);
        record->SetUInt(L"wParam", static_cast<ULONG>(msg.wParam));
        record->SetUInt(L"lParam", static_cast<ULONG>(msg.lParam));
        record->SetUInt(L"time", msg.time);
        record->SetInt(L"pt.x", msg.pt.x);
        record->SetInt(L"pt.y", msg.pt.y);
        record->SetBool(L"result", FALSE);
    }
    // Always 0, so Dispatch translates and dispatches every message.
    return 0;
}

bool CUIImp::InnerMsgHandler::Dispatch(const MSG& msg)
{
    MSG copy = msg;
    if (CUIImp::GetInstance()->FilterMessage(copy) == 0) {
        TranslateMessage(&copy);
        DispatchMessageW(&copy);
    }
    // Returning true tells the pump to keep running; the loop ends through WM_QUIT instead.
    return true;
}
