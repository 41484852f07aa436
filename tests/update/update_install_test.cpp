// The good end of the update road, with the marking client as a process: a newer version on the
// simulator, the update window downloads the signed setup program, which passes the check and is
// started with the upgrade switch, and the marking client ends.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UpdateTestSupport.h"

namespace {
const char kPortsVariable[] = "UPDATE_SIM_PORTS";
const char kSetupPath[] = "/download/OmbiMarking_Setup.exe";
}  // namespace

TEST(UpdateInstall, SignedSetupIsStartedWithTheUpgradeSwitchAndTheProgramExits)
{
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    Json::Value data;
    data["update"]["version"] = "1.9.0.0";
    data["setup"]["path"] = SetupProgramPath("signed.exe");
    simulator.Control("POST", "/data", data);

    const std::wstring program = ProgramFolder() + L"update_program\\";
    const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
    WriteFileBytes(program + L"debugset.ini",
                   "[ombi]\r\napi_base=" + ports["api_base"].asString() + "\r\nupdate_base=" +
                       ports["update_base"].asString() + "\r\nsetup_publisher=" + kTestPublisher + "\r\n");
    const std::wstring marker = ProgramFolder() + L"install-marker.txt";
    DeleteFileW(marker.c_str());
    SetEnvironmentVariableW(L"OMBI_TEST_SETUP_MARKER", marker.c_str());

    std::wstring commandLine = L"\"" + program + L"OmbiMarking.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, program.c_str(),
                               &startup, &process))
        << GetLastError();
    const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "the marking client did not end";
    EXPECT_EQ(0u, exitCode);

    // The setup program runs on after the marking client has gone.
    const DWORD start = GetTickCount();
    while (!FileExists(marker) && GetTickCount() - start < 30000)
        Sleep(100);
    ASSERT_TRUE(FileExists(marker)) << "the setup program did not run";
    const std::string commandSeen = ReadFileBytes(marker);
    const std::string tail = "\\OmbiMarkingUpgrade\\OmbiMarking_Setup.exe\" /upgrade=1";
    EXPECT_EQ('"', commandSeen.front()) << commandSeen;
    ASSERT_GE(commandSeen.size(), tail.size());
    EXPECT_EQ(tail, commandSeen.substr(commandSeen.size() - tail.size())) << commandSeen;
    // Started from the teacher's own folder, not from the download folder that every account
    // of the machine can write to.
    wchar_t localAppData[MAX_PATH] = {};
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData));
    EXPECT_EQ("\"" + Utf8(localAppData) + "\\Quarne\\OmbiMarking" + tail, commandSeen);

    int downloads = 0;
    const Json::Value record = simulator.Record()["downloads"];
    for (const Json::Value& entry : record)
        if (entry["method"].asString() == "GET" && entry["path"].asString() == kSetupPath)
            ++downloads;
    EXPECT_EQ(1, downloads);
}
