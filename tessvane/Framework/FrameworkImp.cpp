/*
 * Brings the label client up and down in a fixed order. Init registers the photo source and starts
 * the kit, creates the print controller and binds the printer library, then creates the hidden
 * window whose timer polls the exit-request event. RunMainDialog blocks in the kit's loop, and
 * Uninit frees the library and shuts down the browser library and the kit. The hidden window's
 * WM_DESTROY ends the process outright.
 */
#include "FrameworkImp.h"

#include <string>

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "CommandLineMgr.h"
#include "InitCef.h"
#include "UIAdapter.h"
#include "MainDlg.h"
#include "QRCodePrintController.h"
#include "XLog.h"

namespace {

const wchar_t kPrinterSource[] = L"QRCodePrintController\\QRCodePrintController";
const wchar_t kPrinterLibrary[] = L"WINPPLB.DLL";
const wchar_t kMainWindowTitle[] = L"Ombi二维码客户端";

// Both null and INVALID_HANDLE_VALUE count as no event.
bool IsValidHandle(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

// Returns empty when the folder cannot be read, and an empty result means the library is not
// loaded. The file name is appended with no separator of its own, so the folder text must end with
// one.
std::wstring ProgramFolder()
{
    CComBSTR folder;
    if (FAILED(QuarneBase::GetAppDir(&folder)) || !folder.m_str)
        return std::wstring();
    return std::wstring(folder.m_str, folder.Length());
}

}  // namespace

CFrameworkImp* CFrameworkImp::GetInstance()
{
    static CFrameworkImp s_instance;
    return &s_instance;
}

HRESULT CFrameworkImp::Init(HANDLE exitEvent)
{
    m_exitEvent = exitEvent;
    // The lambda reads the command line each time it is called, not at registration.
    CUIAdapter::GetInstance()->SetPhotoSource([] { return CCommandLineMgr::GetInstance()->GetHeadPhoto(); });
    CUIAdapter::GetInstance()->Init();
    // Getting the singleton creates the controller before the library is bound to it.
    CQRCodePrintController::GetInstance();
    LoadPrinterLibrary();

    // A second Init keeps the hidden window that already exists.
    if (!m_hWnd)
        Create(nullptr, nullptr, nullptr, WS_OVERLAPPEDWINDOW);
    if (!m_hWnd) {
        // Without it the exit request would never be seen.
        XLog(64, L"创建框架窗口失败，程序退出");
        return E_FAIL;
    }
    ::SetTimer(m_hWnd, kExitPollTimerId, kExitPollPeriodMs, nullptr);
    ::PostMessageW(m_hWnd, kStartedMessage, 0, 0);
    return S_OK;
}

// The library is taken from the program's own folder only, so that a file of that name in the
// current folder or on the search path is never loaded in its place.
void CFrameworkImp::LoadPrinterLibrary()
{
    // The library is loaded only once; later calls only bind it again.
    if (!m_printerLibrary) {
        const std::wstring folder = ProgramFolder();
        if (!folder.empty())
            m_printerLibrary = LoadLibraryExW((folder + kPrinterLibrary).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (m_printerLibrary) {
        CQRCodePrintController::GetInstance()->BindPrinterLibrary(m_printerLibrary);
    } else {
        // Printing then fails before the printer is touched.
        OMBI_ASSERT_OUT(kPrinterSource, L"m_printerLibrary", L"WINPPLB.DLL was not loaded");
    }
}

int CFrameworkImp::RunMainDialog()
{
    CMainDlg mainDialog;
    // GetActiveWindow becomes the owner. The window starts with a zero rect and is centred below.
    if (!mainDialog.Create(GetActiveWindow(), 0, 0, 0, 0)) {
        // The kit's loop would run without a window to end it.
        XLog(64, L"创建主窗口失败，程序退出");
        return -1;
    }
    // WM_INITDIALOG is sent by hand, so the dialog's init handler runs before the window is
    // centred and shown.
    mainDialog.SendMessage(WM_INITDIALOG);
    mainDialog.CenterWindow();
    ::SetWindowTextW(mainDialog.m_hWnd, kMainWindowTitle);
    mainDialog.ShowWindow(SW_SHOWNORMAL);
    return CUIAdapter::GetInstance()->Run(mainDialog.m_hWnd);
}

// A library that was never loaded is reported through the same assertion as a failed FreeLibrary.
HRESULT CFrameworkImp::Uninit()
{
    XLog(64, L"反初始化上传类");
    if (!m_printerLibrary || !FreeLibrary(m_printerLibrary))
        OMBI_ASSERT_OUT(kPrinterSource, L"FreeLibrary", L"the printer library was not freed");
    m_printerLibrary = nullptr;
    CQRCodePrintController::GetInstance()->BindPrinterLibrary(nullptr);
    ShutdownCef();
    CUIAdapter::GetInstance()->Uninit();
    return 0;
}

HRESULT CFrameworkImp::CloseExitEvent()
{
    if (IsValidHandle(m_exitEvent))
        CloseHandle(m_exitEvent);
    m_exitEvent = nullptr;
    return 0;
}

// Only three messages are handled; every other message returns FALSE to the default processing.
BOOL CFrameworkImp::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD)
{
    switch (message) {
    case WM_TIMER:
        // The zero timeout makes each tick a check that does not block, so a set event is seen
        // within about one 1000 ms period.
        if (wParam == kExitPollTimerId && IsValidHandle(m_exitEvent) &&
            WaitForSingleObject(m_exitEvent, 0) == WAIT_OBJECT_0) {
            XLog(32, L"收到退出事件");
            ::PostMessageW(hWnd, WM_DESTROY, 0, 0);
        }
        result = 0;
        return TRUE;
    // A WM_DESTROY posted by the timer also arrives here. TerminateProcess ends the process at
    // once, so on this path Uninit and any code after the kit's loop do not run.
    case WM_DESTROY:
        ::KillTimer(hWnd, kExitPollTimerId);
        ::PostMessageW(hWnd, WM_QUIT, 0, 0);
        m_hWnd = nullptr;
        TerminateProcess(GetCurrentProcess(), 0);
        result = 0;
        return TRUE;
    // Answers 1 to the message posted at the end of Init.
    case kStartedMessage:
        result = 1;
        return TRUE;
    default:
        return FALSE;
    }
}
