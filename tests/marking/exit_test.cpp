// Closing the marking client during a sheet-server outage, by its operation window and by its exit
// event, at several moments of the upload attempts in progress (marking_exit_child: the controller,
// its windows and the real client library in a process of their own). The process must be gone
// within 3 s of the close, and its log must name the pages it leaves behind.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ProcessTestSupport.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

const DWORD kExitBoundMs = 3000;
// How long the test waits before it gives up on an exit (beyond the bound, to measure it).
const DWORD kExitWaitMs = 20000;

// The child's operation window: its shown kit window of 598 x 418.
HWND OperationWindowOf(DWORD processId)
{
    return FindTopLevelWindow([&](HWND window) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        return ProcessOf(window) == processId && ClassOf(window) == L"SOUIHOST" && IsWindowVisible(window) &&
               rect.right - rect.left == 598 && rect.bottom - rect.top == 418;
    });
}

// The log the child's program log set-up wrote (one file per process).
std::string ChildLog(DWORD processId)
{
    const std::wstring logs = ProgramFolder() + L"logs\\";
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((logs + L"XLog_*_" + std::to_wstring(processId) + L".log").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    do {
        text += ReadFileBytes(logs + entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return text;
}

std::map<std::string, int> PageUploads(const Json::Value& record)
{
    std::map<std::string, int> uploads;
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (!zip["complete"].asBool() || !zip["known_task"].asBool() || zip["closed_task"].asBool())
            continue;
        for (const Json::Value& entry : zip["entries"])
            ++uploads[entry["name"].asString()];
    }
    return uploads;
}

class Child {
public:
    Child(const std::wstring& mode, const std::wstring& eventName, const std::wstring& readyFile)
    {
        std::wstring commandLine = L"\"" + ProgramFolder() + L"marking_exit_child.exe\" " + mode + L" " + eventName +
                                   L" \"" + readyFile + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        m_started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   ProgramFolder().c_str(), &startup, &m_process) != FALSE;
    }
    ~Child()
    {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_started; }
    HANDLE Process() const { return m_process.hProcess; }
    DWORD Id() const { return m_process.dwProcessId; }
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_process = {};
    bool m_started = false;
};

std::string Figures(std::vector<DWORD> times)
{
    std::sort(times.begin(), times.end());
    if (times.empty())
        return "none";
    char text[96];
    snprintf(text, sizeof(text), "min %lu ms, median %lu ms, max %lu ms over %u tries",
             static_cast<unsigned long>(times.front()), static_cast<unsigned long>(times[times.size() / 2]),
             static_cast<unsigned long>(times.back()), static_cast<unsigned>(times.size()));
    return text;
}

}  // namespace

TEST(MarkingExit, ClosingDuringAnOutageEndsWithinThreeSecondsWhereverTheAttemptIs)
{
    SimulatorControl simulator("MARKING_SIM_PORTS");
    // When to close after the outage began. Refused: in the first connect step's pauses, early and
    // late (they add up to 11 s). Silent: early, midway and late in the channels' first 10 s
    // receive, where they sit; once it timed out, the zips the server took whole but never
    // answered would be sent again.
    const struct {
        const wchar_t* mode;
        std::vector<DWORD> closeAfterMs;
    } outages[] = {{L"refuse", {300, 2500, 10600}}, {L"stall", {300, 3500, 7500}}};
    std::map<std::string, std::vector<DWORD>> times;
    int run = 0;
    for (const auto& outage : outages) {
        const wchar_t* mode = outage.mode;
        for (const wchar_t* way : {L"window", L"event"}) {
            for (DWORD delay : outage.closeAfterMs) {
                const std::string label = Utf8(mode) + " outage, closed by the " + Utf8(way);
                SCOPED_TRACE(label + " " + std::to_string(delay) + " ms after it began");
                simulator.Reset();
                const std::wstring folder = MakeTempFolder(L"marking_exit");
                const std::wstring readyFile = folder + L"ready";
                const std::wstring eventName =
                    L"OmbiMarkingExitTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++run);
                HANDLE exitEvent = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
                ASSERT_NE(nullptr, exitEvent);

                Child child(mode, eventName, readyFile);
                ASSERT_TRUE(child.Started());
                bool ready = false;
                for (int i = 0; i < 1800 && !ready; ++i) {
                    if (WaitForSingleObject(child.Process(), 100) == WAIT_OBJECT_0)
                        break;
                    ready = FileExists(readyFile);
                }
                ASSERT_TRUE(ready) << "the child ended early with " << child.ExitCode();
                Sleep(delay);

                const HWND window = wcscmp(way, L"window") == 0 ? OperationWindowOf(child.Id()) : nullptr;
                if (wcscmp(way, L"window") == 0) {
                    ASSERT_NE(nullptr, window) << "no operation window";
                }
                const DWORD asked = GetTickCount();
                if (window)
                    PostMessageW(window, WM_CLOSE, 0, 0);
                else
                    SetEvent(exitEvent);
                const DWORD waited = WaitForSingleObject(child.Process(), kExitWaitMs);
                const DWORD took = GetTickCount() - asked;
                CloseHandle(exitEvent);
                ASSERT_EQ(WAIT_OBJECT_0, waited) << "still running after " << took << " ms";
                times[label].push_back(took);
                EXPECT_LE(took, kExitBoundMs);
                EXPECT_EQ(0u, child.ExitCode());

                // Written 8: the first sheet went up; the six pages left behind are named in the log.
                const std::string log = ChildLog(child.Id());
                EXPECT_NE(std::string::npos, log.find(Utf8(L"退出时还有6张图片没有上传"))) << log.size() << " bytes";
                // Closed by the window, the teacher was asked first.
                EXPECT_EQ(window != nullptr, log.find(Utf8(L"关闭窗口时还有6张图片没有上传")) != std::string::npos);
                for (int page = 3; page <= 8; ++page)
                    EXPECT_NE(std::string::npos, log.find(ScanPageName(page))) << ScanPageName(page);
                const std::map<std::string, int> uploads = PageUploads(simulator.Record());
                EXPECT_EQ(1, uploads.count(ScanPageName(1)) ? uploads.at(ScanPageName(1)) : 0);
                for (const auto& page : uploads)
                    EXPECT_EQ(1, page.second) << page.first;
                // A silent server may hold later pages whole that it never acknowledged: the log
                // names them as not uploaded, and none of them twice.
                printf("%s %lu ms after the outage began: ended in %lu ms; pages the server holds whole: %u\n",
                       label.c_str(), static_cast<unsigned long>(delay), static_cast<unsigned long>(took),
                       static_cast<unsigned>(uploads.size()));
                RemoveFolder(folder);
            }
        }
    }
    for (const auto& row : times)
        printf("%s: %s\n", row.first.c_str(), Figures(row.second).c_str());
    simulator.Reset();
}
