// Closing the program while the sheet server is out: the upload road in a process of its own
// (pipeline_exit_child) is asked to exit through its exit-request event while sheets wait for
// the server, and must be gone within 3 s, naming in its log the pages it leaves behind.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UploadRoad.h"

namespace {

const DWORD kExitBoundMs = 3000;
// How long the test waits before it gives up on the exit (beyond the bound, to measure it).
const DWORD kExitWaitMs = 20000;

}  // namespace

TEST(UploadRoadExit, ClosingDuringAnOutageEndsWithinThreeSecondsAndNamesThePagesLeftBehind)
{
    SimulatorControl simulator("PIPELINE_SIM_PORTS");
    for (const wchar_t* mode : {L"refuse", L"stall"}) {
        SCOPED_TRACE(Utf8(mode));
        simulator.Reset();
        const std::wstring folder = MakeTempFolder(L"pipeline_exit");
        const std::wstring logFile = folder + L"exit.log";
        const std::wstring readyFile = folder + L"ready";
        const std::wstring eventName =
            L"OmbiPipelineExit-" + std::to_wstring(GetCurrentProcessId()) + L"-" + mode;
        HANDLE exitEvent = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
        ASSERT_NE(nullptr, exitEvent);

        std::wstring commandLine = L"\"" + ProgramFolder() + L"pipeline_exit_child.exe\" " + mode + L" " + eventName +
                                   L" \"" + logFile + L"\" \"" + readyFile + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process));
        bool ready = false;
        for (int i = 0; i < 900 && !ready; ++i) {
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
                break;
            ready = FileExists(readyFile);
        }
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        ASSERT_TRUE(ready) << "the child ended early with " << exitCode;
        // The sheets are now inside the client library's attempts (connects with pauses, or a
        // send waiting for its answer).
        Sleep(3000);

        const DWORD asked = GetTickCount();
        SetEvent(exitEvent);
        const DWORD waited = WaitForSingleObject(process.hProcess, kExitWaitMs);
        const DWORD took = GetTickCount() - asked;
        if (waited != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        EXPECT_EQ(WAIT_OBJECT_0, waited) << "still running after " << took << " ms";
        EXPECT_LE(took, kExitBoundMs);
        GetExitCodeProcess(process.hProcess, &exitCode);
        EXPECT_EQ(0u, exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(exitEvent);

        // Written 8, the first sheet went up; the other six pages are named in the log.
        const std::string log = ReadFileBytes(logFile);
        printf("exit during a %ls outage took %u ms; worker threads %s\n", mode, static_cast<unsigned>(took),
               log.find(Utf8(L"退出时上传线程在")) == std::string::npos ? "stopped" : "cut by the bound");
        EXPECT_NE(std::string::npos, log.find(Utf8(L"退出时还有6张图片没有上传"))) << log.size() << " bytes of log";
        for (int page = 3; page <= 8; ++page)
            EXPECT_NE(std::string::npos, log.find(ScanPageName(page))) << ScanPageName(page);
        const std::map<std::string, int> uploads = UploadRoad::PageUploads(simulator.Record());
        EXPECT_EQ(1, uploads.count(ScanPageName(1)) ? uploads.at(ScanPageName(1)) : 0);
        for (const auto& page : uploads)
            EXPECT_EQ(1, page.second) << page.first;
        simulator.Reset();
    }
}
