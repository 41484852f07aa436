/*
 * Sets up the label client under test and gives tests ways to drive it. A global environment
 * writes debugset.ini pointing the client's servers at the simulator's files port, starts OLE,
 * parses a fixed command line, initialises the UI adapter and binds the printer library from the
 * program folder. Each test resets the simulator, clears the download folder and opens the main
 * dialog, waiting until its browser has a URL. Tests then drive the dialog with synthetic clicks
 * and web-view notifications while pumping messages; TearDown destroys the window, rebinds the
 * shared printer library and waits for every browser to close.
 */
#include "LabelClientFixture.h"

#include <windows.h>

#include <QuarneBase/QuarneBaseApi.h>

#include "CommandLineMgr.h"
#include "InitCef.h"
#include "LoopPump.h"
#include "UIAdapter.h"
#include "QRCodePrintController.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

HMODULE g_printerLibrary = nullptr;

// What the framework starts, once for the whole program on its main thread: the kit and the
// printer library of this program's folder. The framework itself is not started: its hidden
// window would end this process when a main window closes.
class LabelClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        SimulatorControl simulator("TESSVANE_SIM_PORTS");
        // Every server address uses the one files port, with sso, pages and the root told apart by
        // path.
        const std::string files = "http://127.0.0.1:" + std::to_string(simulator.Port("files"));
        WriteFileBytes(ProgramFolder() + L"debugset.ini",
                       "[cobrel]\r\nconnect_timeout=5\r\nrequest_timeout=10\r\ndownload_timeout=30\r\n"
                       "[ombi]\r\nsso_server=" + files + "/sso\r\npage_server=" + files + "/pages/\r\n"
                       "file_server=" + files + "/\r\n");
        OleInitialize(nullptr);
        CCommandLineMgr::GetInstance()->Parse(L"-a teacher -u 王老师 -t ST-1+2 -h photo/teacher.png");
        // The adapter asks for the head photo through this function, so it gets whatever the
        // command line parsed.
        CUIAdapter::GetInstance()->SetPhotoSource([] { return CCommandLineMgr::GetInstance()->GetHeadPhoto(); });
        ASSERT_EQ(S_OK, CUIAdapter::GetInstance()->Init());
        // Kept in g_printerLibrary so that PrinterLibrary and each test's TearDown can restore it.
        g_printerLibrary = LoadLibraryW((ProgramFolder() + L"WINPPLB.DLL").c_str());
        ASSERT_NE(nullptr, g_printerLibrary);
        ASSERT_EQ(S_OK, CQRCodePrintController::GetInstance()->BindPrinterLibrary(g_printerLibrary));
    }
    // Only the ini file is removed here; neither the library nor OLE is released.
    void TearDown() override { DeleteFileW((ProgramFolder() + L"debugset.ini").c_str()); }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new LabelClientEnvironment);

}  // namespace

HMODULE PrinterLibrary() { return g_printerLibrary; }

namespace {

bool PumpForAtMost(const std::function<bool()>& done, int timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // Drains every queued message before the idle work and the done check, so done sees their
        // effects.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // What the program's loop does when it is idle.
        DoCefMessageLoopWork();
        if (done())
            return true;
        // The unsigned subtraction happens before the cast, so the elapsed time stays right across
        // a GetTickCount wrap.
        if (static_cast<int>(GetTickCount() - start) > timeoutMs)
            return false;
        // Sleeps for up to 10 ms or until input arrives, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Only PumpUntil scales its timeout; PumpFor keeps its span fixed.
    return PumpForAtMost(done, timeoutMs * TimeScale());
}

void PumpFor(int milliseconds)
{
    // done never holds, so this always runs for the full span.
    PumpForAtMost([] { return false; }, milliseconds);
}

std::wstring OutputFolder(const std::wstring& name)
{
    // CreateDirectoryW fails on an existing folder without harm, so files from earlier runs stay
    // in it.
    const std::wstring output = ProgramFolder() + L"output\\";
    CreateDirectoryW(output.c_str(), nullptr);
    const std::wstring folder = output + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void LabelClientTest::SetUp()
{
    m_simulator.Reset();
    // Clears downloads left by an earlier test so the next test does not find them.
    RemoveFolder(ProgramFolder() + L"QrCodeDownload\\");
}

void LabelClientTest::TearDown()
{
    // IsWindow covers a window that the test itself already closed.
    if (m_window && m_window->IsWindow())
        m_window->DestroyWindow();
    m_window.reset();
    // The printer library as the framework bound it, whatever a test bound instead.
    CQRCodePrintController::GetInstance()->BindPrinterLibrary(g_printerLibrary);
    // The window's browsers end on the next steps of the loop; the next test starts without any.
    EXPECT_TRUE(PumpUntil([] { return GetBrowserCount() == 0; }, 5000));
}

void LabelClientTest::OpenMainWindow()
{
    m_window.reset(new CMainDlg);
    ASSERT_NE(nullptr, m_window->Create(nullptr, 0, 0, 0, 0));
    // The dialog's setup is run by sending WM_INITDIALOG after Create and before the window is
    // shown.
    m_window->SendMessage(WM_INITDIALOG);
    m_window->ShowWindow(SW_SHOWNOACTIVATE);
    // Waits until the browser control exists and reports a non-empty URL.
    ASSERT_TRUE(PumpUntil([this] { return Browser() && !Browser()->GetUrl().empty(); }, 5000));
}

SCefWebView* LabelClientTest::Browser() { return m_window->FindChildByName2<SCefWebView>(L"cef_browser"); }

bool LabelClientTest::Visible(const std::wstring& name)
{
    soui::SWindow* control = m_window->FindChildByName(name);
    return control && control->IsVisible(TRUE);
}

BOOL LabelClientTest::Notify(const std::wstring& name, const std::vector<std::wstring>& arguments, bool refused)
{
    EventWebViewNotify e(Browser());
    e.MessageName = name;
    e.Arguments = arguments;
    e.Refused = refused;
    return Browser()->FireEvent(e);
}

void LabelClientTest::Click(const std::wstring& name)
{
    soui::SWindow* control = m_window->FindChildByName(name);
    ASSERT_NE(nullptr, control) << Utf8(name);
    ASSERT_TRUE(control->IsVisible(TRUE)) << Utf8(name);
    const RECT rect = control->GetWindowRect();
    // Centre of the control's rectangle: for 10,20,110,60 the point is 60,40.
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // Move, press and release are sent in the order a real click produces them.
    m_window->SendMessage(WM_MOUSEMOVE, 0, point);
    m_window->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    m_window->SendMessage(WM_LBUTTONUP, 0, point);
}

std::wstring LabelClientTest::WaitForPrintEnd(int timeoutMs)
{
    // The wait's result is ignored; the state is read again afterwards, so a timeout still reports
    // what is showing.
    PumpUntil([this] { return Visible(L"window_printer_ok") || Visible(L"window_printer_fail"); }, timeoutMs);
    if (Visible(L"window_printer_ok"))
        return L"window_printer_ok";
    if (Visible(L"window_printer_fail"))
        return L"window_printer_fail";
    // window_printing means printing had not ended by the timeout; none means no print state is
    // showing.
    return Visible(L"window_printing") ? L"window_printing" : L"none";
}

std::wstring LabelClientTest::FailureText()
{
    soui::SWindow* text = m_window->FindChildByName(L"text_status_desc_fail");
    return text ? std::wstring(text->GetWindowText()) : std::wstring();
}

bool LabelClientTest::ShowsFailure(PrintFailure failure, int labelsPrinted)
{
    // A failure counts only when the fail view is the one print state showing and its text matches
    // the text expected for this failure and label count.
    return Visible(L"window_printer_fail") && !Visible(L"window_printer_ok") && !Visible(L"window_printing") &&
           FailureText() == PrintFailureText(failure, labelsPrinted);
}

std::wstring LabelClientTest::ArchiveUrl(const std::wstring& path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_simulator.Port("files")) + path;
}

int LabelClientTest::DownloadsOf(const std::string& path)
{
    int count = 0;
    const Json::Value record = m_simulator.Record();
    for (const Json::Value& download : record["downloads"]) {
        // Only GET requests for exactly this path are counted.
        if (download["path"].asString() == path && download["method"].asString() == "GET")
            ++count;
    }
    return count;
}
