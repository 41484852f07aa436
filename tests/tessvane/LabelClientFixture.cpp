#include "LabelClientFixture.h"

#include <windows.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>

#include "CommandLineMgr.h"
#include "FrameworkImp.h"
#include "QRCodePrintController.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// The framework once for the whole program, on its main thread: the base library's UI loop (whose
// tasks run inside the kit's message handling), the kit, the printer library.
class LabelClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        SimulatorControl simulator("TESSVANE_SIM_PORTS");
        const std::string files = "http://127.0.0.1:" + std::to_string(simulator.Port("files"));
        WriteFileBytes(ProgramFolder() + L"debugset.ini",
                       "[cobrel]\r\nconnect_timeout=5\r\nrequest_timeout=10\r\ndownload_timeout=30\r\n"
                       "[ombi]\r\nsso_server=" + files + "/sso\r\npage_server=" + files + "/pages/\r\n"
                       "file_server=" + files + "/\r\n");
        m_atExit.reset(new base::AtExitManager);
        m_loop.reset(new base::MessageLoopForUI);
        OleInitialize(nullptr);
        CCommandLineMgr::GetInstance()->Parse(L"-a teacher -u 王老师 -t ST-1+2 -h photo/teacher.png");
        ASSERT_EQ(S_OK, CFrameworkImp::GetInstance()->Init(nullptr));
    }
    void TearDown() override { DeleteFileW((ProgramFolder() + L"debugset.ini").c_str()); }

private:
    std::unique_ptr<base::AtExitManager> m_atExit;
    std::unique_ptr<base::MessageLoopForUI> m_loop;
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new LabelClientEnvironment);

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        if (static_cast<int>(GetTickCount() - start) > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

std::wstring OutputFolder(const std::wstring& name)
{
    const std::wstring output = ProgramFolder() + L"output\\";
    CreateDirectoryW(output.c_str(), nullptr);
    const std::wstring folder = output + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void LabelClientTest::SetUp()
{
    m_simulator.Reset();
    RemoveFolder(ProgramFolder() + L"QrCodeDownload\\");
}

void LabelClientTest::TearDown()
{
    if (m_window && m_window->IsWindow())
        m_window->DestroyWindow();
    m_window.reset();
    // The printer library as the framework bound it, whatever a test bound instead.
    CQRCodePrintController::GetInstance()->BindPrinterLibrary(CFrameworkImp::GetInstance()->GetPrinterLibrary());
    PumpFor(50);
}

void LabelClientTest::OpenMainWindow()
{
    m_window.reset(new CMainDlg);
    ASSERT_NE(nullptr, m_window->Create(nullptr, 0, 0, 0, 0));
    m_window->SendMessage(WM_INITDIALOG);
    m_window->ShowWindow(SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([this] { return Browser() && Browser()->GetLoadCount() == 1; }, 5000));
}

SCefWebView* LabelClientTest::Browser() { return m_window->FindChildByName2<SCefWebView>(L"cef_browser"); }

bool LabelClientTest::Visible(const std::wstring& name)
{
    soui::SWindow* control = m_window->FindChildByName(name);
    return control && control->IsVisible(TRUE);
}

BOOL LabelClientTest::Notify(const std::wstring& name, const std::vector<std::wstring>& arguments)
{
    EventWebViewNotify e(Browser(), name, arguments);
    return Browser()->FireEvent(e);
}

void LabelClientTest::Click(const std::wstring& name)
{
    soui::SWindow* control = m_window->FindChildByName(name);
    ASSERT_NE(nullptr, control) << Utf8(name);
    ASSERT_TRUE(control->IsVisible(TRUE)) << Utf8(name);
    const RECT rect = control->GetWindowRect();
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    m_window->SendMessage(WM_MOUSEMOVE, 0, point);
    m_window->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    m_window->SendMessage(WM_LBUTTONUP, 0, point);
}

std::wstring LabelClientTest::WaitForPrintEnd(int timeoutMs)
{
    PumpUntil([this] { return Visible(L"window_printer_ok") || Visible(L"window_printer_fail"); }, timeoutMs);
    if (Visible(L"window_printer_ok"))
        return L"window_printer_ok";
    if (Visible(L"window_printer_fail"))
        return L"window_printer_fail";
    return Visible(L"window_printing") ? L"window_printing" : L"none";
}

std::wstring LabelClientTest::ArchiveUrl(const std::wstring& path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_simulator.Port("files")) + path;
}

int LabelClientTest::DownloadsOf(const std::string& path)
{
    int count = 0;
    for (const Json::Value& download : m_simulator.Record()["downloads"]) {
        if (download["path"].asString() == path && download["method"].asString() == "GET")
            ++count;
    }
    return count;
}
