// The update road in the test's own process, as the program runs it: the controller bound to the
// real client library, which fetches the update description and the setup program from the
// simulator; the version check at start-up, the update window, and setup programs that must not
// run. Each test starts the controller once, so ctest runs each in a process of its own.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>
#include <soui/SProbe.h>
#include <soui/SProgress.h>

#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UIImp.h"
#include "UpdateTestSupport.h"
#include "UpgradeDlg/UpgradeDlg.h"

namespace {

const char kPortsVariable[] = "UPDATE_SIM_PORTS";
const char kSetupPath[] = "/download/OmbiMarking_Setup.exe";

std::wstring MarkerPath() { return ProgramFolder() + L"setup-marker.txt"; }

class UpdateRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_simulator.Reset();
        const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
        WriteFileBytes(ProgramFolder() + L"debugset.ini",
                       "[ombi]\r\napi_base=" + ports["api_base"].asString() + "\r\nupdate_base=" +
                           ports["update_base"].asString() + "\r\nfile_server=" + ports["files_base"].asString() +
                           "\r\nsetup_publisher=" + kTestPublisher + "\r\n");
        DeleteFileW(MarkerPath().c_str());
        SetEnvironmentVariableW(L"OMBI_TEST_SETUP_MARKER", MarkerPath().c_str());
        new base::AtExitManager();
        new base::MessageLoopForUI();
    }

    void ServeVersion(const char* version)
    {
        Json::Value data;
        data["update"]["version"] = version;
        m_simulator.Control("POST", "/data", data);
    }

    void ServeVersionNumber(int number)
    {
        Json::Value data;
        data["update"]["version"] = "0.0.0.0";
        data["update"]["number"] = number;
        m_simulator.Control("POST", "/data", data);
    }

    void ServeSetup(const char* name)
    {
        Json::Value data;
        data["setup"]["path"] = SetupProgramPath(name);
        m_simulator.Control("POST", "/data", data);
    }

    int SetupDownloads()
    {
        int count = 0;
        const Json::Value record = m_simulator.Record();
        for (const Json::Value& entry : record["downloads"])
            if (entry["method"].asString() == "GET" && entry["path"].asString() == kSetupPath)
                ++count;
        return count;
    }

    SimulatorControl m_simulator{kPortsVariable};
};

CUpgradeDlg* UpdateWindow() { return static_cast<CUpgradeDlg*>(FindHostWindow(L"dlg_Upgrade")); }
bool SignInWindowShown() { return FindHostWindow(L"dlg_main") != nullptr; }

int Progress(CUpgradeDlg* window)
{
    auto* bar = window->FindChildByName2<soui::SProgress>(L"prog_update");
    return bar ? bar->GetValue() : -1;
}

}  // namespace

TEST_F(UpdateRoad, SameOrOlderVersionShowsTheSignInWindow)
{
    ServeVersion("1.8.8.0");
    CUIImp* controller = CUIImp::GetInstance();
    ASSERT_EQ(S_OK, controller->Init());
    ASSERT_TRUE(PumpUntil(&SignInWindowShown, 30000)) << "no sign-in window";
    EXPECT_EQ(nullptr, UpdateWindow());
    EXPECT_EQ(0, SetupDownloads());

    // The same check again, against other answers of the platform.
    struct Case {
        const char* version;
        int number;  // when not 0, replaces the number made from the version
        bool update;
    };
    const Case cases[] = {
        {"1.8.7.9", 0, false},   // older
        {"1.8.8.0", 0, false},   // equal
        {nullptr, 0, false},     // a description whose number is 0
        {nullptr, -5, false},    // below zero, compared as a signed number
        {"1.8.8.1", 0, true},    // one revision newer
        {"2.0.0.0", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : std::to_string(c.number).c_str());
        if (c.version)
            ServeVersion(c.version);
        else
            ServeVersionNumber(c.number);
        EXPECT_EQ(c.update, controller->CheckNeedUpgrade());
    }
    EXPECT_EQ(nullptr, UpdateWindow());
}

TEST_F(UpdateRoad, NoAnswerShowsTheSignInWindowAfterTheWait)
{
    Json::Value knobs;
    knobs["files"]["stall"] = 5;
    knobs["files"]["only_path"] = "OmbiMarking-update.xml";
    knobs["files"]["times"] = 1;
    m_simulator.SetKnobs(knobs);
    ServeVersion("9.0.0.0");  // newer, but it comes too late

    CUIImp* controller = CUIImp::GetInstance();
    controller->SetVersionWaitTime(1500);
    const DWORD start = GetTickCount();
    ASSERT_EQ(S_OK, controller->Init());
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 1500u);
    EXPECT_LT(elapsed, 5000u);
    ASSERT_TRUE(PumpUntil(&SignInWindowShown, 30000)) << "no sign-in window";
    EXPECT_EQ(nullptr, UpdateWindow());
}

TEST_F(UpdateRoad, RefusedSetupProgramsAreNeverStarted)
{
    ServeVersion("1.8.9.0");
    ServeSetup("unsigned.exe");
    // The first download is slow enough to be seen on its way.
    Json::Value knobs;
    knobs["files"]["slow_body"] = 0.01;
    knobs["files"]["only_path"] = "OmbiMarking_Setup.exe";
    knobs["files"]["times"] = 1;
    m_simulator.SetKnobs(knobs);

    CUIImp* controller = CUIImp::GetInstance();
    ASSERT_EQ(S_OK, controller->Init());
    ASSERT_TRUE(PumpUntil([] { return UpdateWindow() != nullptr; }, 30000)) << "no update window";
    CUpgradeDlg* window = UpdateWindow();
    EXPECT_FALSE(SignInWindowShown());
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, window->GetState());
    ASSERT_TRUE(PumpUntil([window] { return Progress(window) >= 20; }, 60000)) << "no progress";
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, window->GetState());
    Screenshot(window, L"update_state1_downloading");

    ASSERT_TRUE(PumpUntil([window] { return window->GetState() == CUpgradeDlg::kStateFailed; }, 60000))
        << "the unsigned setup program did not end in the failed state";
    EXPECT_EQ(100, Progress(window));
    Screenshot(window, L"update_state3_failed");
    EXPECT_FALSE(FileExists(MarkerPath()));

    // Each one is downloaded again through the retry button, and refused; "library.exe" passes the
    // check but cannot be started, which is shown the same way and does not end the program.
    const char* const refused[] = {"tampered.exe", "other.exe", "untrusted.exe", "unknown-issuer.exe", "library.exe"};
    int downloads = SetupDownloads();
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        ServeSetup(name);
        ASSERT_TRUE(soui::SProbe::FireEvent(window, L"btn_update_retry", soui::EVT_CMD));
        EXPECT_EQ(CUpgradeDlg::kStateDownloading, window->GetState());
        ASSERT_TRUE(PumpUntil([window] { return window->GetState() == CUpgradeDlg::kStateFailed; }, 60000));
        EXPECT_EQ(++downloads, SetupDownloads());
        EXPECT_FALSE(FileExists(MarkerPath()));
        EXPECT_TRUE(window->IsWindow());
    }
    // The refused file is not held: the next download may replace it.
    const std::wstring setup = Wide(window->GetSetupPath());
    HANDLE file = CreateFileW(setup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);

    // Giving up hides the window and shows the sign-in window.
    ASSERT_TRUE(soui::SProbe::FireEvent(window, L"btn_update_giveup", soui::EVT_CMD));
    ASSERT_TRUE(PumpUntil(&SignInWindowShown, 30000));
    EXPECT_FALSE(IsWindowVisible(window->m_hWnd));
}
