// Tessvane.exe as the marking client starts and ends it: one instance at a time, the exit request
// ends it within about a second, closing its window ends it, and its logs are set up and cleaned;
// and a print from its real window against the platform's servers over HTTPS.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "SimulatorControl.h"
#include "SpoolReader.h"
#include "cef/LumenProcess.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

const wchar_t kExitEventName[] = L"Tessvane-{97784311-5D09-4FBE-A775-3D27F56D42C4}";
const wchar_t kTicket[] = L"TK-SECRET-4711";
const wchar_t kMainWindowTitle[] = L"Ombi二维码客户端";

std::wstring LabelClientFolder() { return ProgramFolder() + L"label_client\\"; }

class LabelClientProcess {
public:
    ~LabelClientProcess()
    {
        if (m_process.hProcess) {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(m_process.hProcess, 99);
                // Gone before the next start, which would otherwise find it still running.
                WaitForSingleObject(m_process.hProcess, 10000);
            }
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
    }

    bool Start()
    {
        const std::wstring program = LabelClientFolder() + L"Tessvane.exe";
        std::wstring commandLine = L"\"" + program + L"\" -a teacher -u 王老师 -t " + kTicket + L" -h photo/teacher.png";
        STARTUPINFOW startup = {sizeof(startup)};
        return CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                              LabelClientFolder().c_str(), &startup, &m_process) != FALSE;
    }
    // As the marking client starts it: by its full path, each value quoted, in a console of its
    // own, from the current folder of its starter.
    bool StartAsTheMarkingClientDoes()
    {
        const std::wstring program = LabelClientFolder() + L"Tessvane.exe";
        std::wstring commandLine = L"\"" + program + L"\" -a \"teacher\" -u \"王老师\" -t \"" + kTicket +
                                   L"\" -h \"photo/teacher.png\"";
        STARTUPINFOW startup = {sizeof(startup)};
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        return CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                              nullptr, &startup, &m_process) != FALSE;
    }
    // The exit code once the process has ended within timeoutMs, else -1000.
    long WaitForExit(DWORD timeoutMs)
    {
        if (WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0)
            return -1000;
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        return static_cast<long>(code);
    }
    bool Running() { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }

private:
    PROCESS_INFORMATION m_process = {};
};

// The exit-request event once the label client has made it.
HANDLE WaitForExitEvent()
{
    for (int i = 0; i < 600; ++i) {
        if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kExitEventName))
            return event;
        Sleep(50);
    }
    return nullptr;
}

HWND WaitForMainWindow()
{
    for (int i = 0; i < 600; ++i) {
        if (HWND window = FindWindowW(L"SOUIHOST", kMainWindowTitle))
            return window;
        Sleep(50);
    }
    return nullptr;
}

std::vector<std::wstring> LogFiles()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((LabelClientFolder() + L"logs\\XLog_Tessvaning*.log").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

// A machine busy with other work can hold up one exit on its own; a fault in the exit holds up
// every try. So the bound must hold in one of three tries, and every ending must be a clean one.
TEST(LabelClientProcessTest, TheExitRequestEndsItWithinAboutASecond)
{
    std::wstring tries;
    bool inTime = false;
    for (int attempt = 0; attempt < 3 && !inTime; ++attempt) {
        LabelClientProcess client;
        ASSERT_TRUE(client.Start());
        const std::unique_ptr<void, decltype(&CloseHandle)> exitEvent(WaitForExitEvent(), &CloseHandle);
        ASSERT_NE(nullptr, exitEvent.get());
        ASSERT_NE(nullptr, WaitForMainWindow());
        const DWORD start = GetTickCount();
        SetEvent(exitEvent.get());
        const long code = client.WaitForExit(5000);
        const DWORD took = GetTickCount() - start;
        tries += L" " + std::to_wstring(took) + L" ms";
        if (code == -1000)
            continue;  // not ended within 5 s: the try is over, the process is ended below
        EXPECT_EQ(0, code);
        inTime = took < 2500;
    }
    EXPECT_TRUE(inTime) << "from the exit request to the end, in each try:" << Ansi(tries);
}

TEST(LabelClientProcessTest, ASecondStartEndsAtOnceAfterCleaningTheLogsAndLeavesTheFirst)
{
    LabelClientProcess first;
    ASSERT_TRUE(first.Start());
    HANDLE exitEvent = WaitForExitEvent();
    ASSERT_NE(nullptr, exitEvent);

    const std::wstring expired = LabelClientFolder() + L"logs\\20200101\\";
    CreateDirectoryW((LabelClientFolder() + L"logs\\").c_str(), nullptr);
    CreateDirectoryW(expired.c_str(), nullptr);
    WriteFileBytes(expired + L"XLog_Tessvaning1_1.log", "old\r\n");

    LabelClientProcess second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(0, second.WaitForExit(20000));
    EXPECT_TRUE(first.Running());
    EXPECT_FALSE(FileExists(expired + L"XLog_Tessvaning1_1.log"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(expired.c_str()));

    SetEvent(exitEvent);
    EXPECT_EQ(0, first.WaitForExit(5000));
    CloseHandle(exitEvent);

    // Both wrote their log; the ticket is in none of them.
    const std::vector<std::wstring> logs = LogFiles();
    EXPECT_FALSE(logs.empty());
    for (const std::wstring& name : logs)
        EXPECT_EQ(std::string::npos, ReadFileBytes(LabelClientFolder() + L"logs\\" + name).find(Utf8(kTicket))) << Utf8(name);
}

// The page as a page process of the given view size draws it: the last whole frame.
class PageView : public lumen::LumenObserver {
public:
    void OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>&) override
    {
        m_pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
        m_width = width;
    }
    void OnLoadEnd(const std::string&) override { m_loaded = true; }

    // The first view point of a colour once the page has loaded and settled.
    bool Find(const std::string& url, int width, int height, COLORREF rgb, POINT& at)
    {
        lumen::LumenProcess process(this);
        if (!process.Start(LabelClientFolder() + L"Lumenhost.exe", width, height))
            return false;
        process.Navigate(url);
        const ULONGLONG end = GetTickCount64() + 30000, settle = 1000;
        ULONGLONG loaded = 0;
        while (GetTickCount64() < end && (!loaded || GetTickCount64() < loaded + settle)) {
            WaitForSingleObject(process.EventsWaiting(), 50);
            process.Pump();
            if (m_loaded && !loaded)
                loaded = GetTickCount64();
        }
        process.Stop(2000);
        for (size_t i = 0; m_width > 0 && i + 3 < m_pixels.size(); i += 4) {
            if (RGB(m_pixels[i + 2], m_pixels[i + 1], m_pixels[i]) == rgb) {
                at = {static_cast<LONG>((i / 4) % m_width), static_cast<LONG>((i / 4) / m_width)};
                return true;
            }
        }
        return false;
    }

private:
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    bool m_loaded = false;
};

class LabelClientOverHttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_platform.Reset();
        m_pages = "https://localhost:" + std::to_string(m_platform.Port("api_tls"));
        const std::string files = "http://127.0.0.1:" + std::to_string(m_platform.Port("files"));
        WriteFileBytes(LabelClientFolder() + L"debugset.ini",
                       "[ombi]\r\nsso_server=" + m_pages + "/sso\r\npage_server=" + m_pages + "/pages/\r\n"
                       "file_server=" + files + "/\r\n");
        RemoveFolder(Spool());
        WriteFileBytes(LabelClientFolder() + L"WINPPLB.ini", "[printer]\r\nusb_devices=1\r\nspool_folder=spool\r\n");
    }
    void TearDown() override
    {
        DeleteFileW((LabelClientFolder() + L"debugset.ini").c_str());
        DeleteFileW((LabelClientFolder() + L"WINPPLB.ini").c_str());
        RemoveFolder(Spool());
    }
    static std::wstring Spool() { return LabelClientFolder() + L"spool\\"; }
    std::vector<std::wstring> Jobs()
    {
        std::vector<std::wstring> jobs;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((Spool() + L"*.prn").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return jobs;
        do
            jobs.push_back(Spool() + entry.cFileName);
        while (FindNextFileW(search, &entry));
        FindClose(search);
        return jobs;
    }
    // Whether the simulator served path over TLS with this status.
    bool ServedOverTls(const std::string& path, int status)
    {
        const Json::Value record = m_platform.Record();
        for (const Json::Value& download : record["downloads"])
            if (download["path"].asString() == path && download["status"].asInt() == status &&
                download["tls"].asBool())
                return true;
        return false;
    }

    SimulatorControl m_platform{"TESSVANE_TLS_PORTS"};
    std::string m_pages;  // the sign-on and page servers
};

TEST_F(LabelClientOverHttpsTest, AClickOnThePagesPrintButtonInTheRealWindowPrintsItsArchive)
{
    LabelClientProcess client;
    ASSERT_TRUE(client.StartAsTheMarkingClientDoes());
    HANDLE exitEvent = WaitForExitEvent();
    HWND window = WaitForMainWindow();
    ASSERT_NE(nullptr, window);

    // The page came through the sign-on server, both over HTTPS.
    for (int i = 0; i < 300 && !ServedOverTls("/pages/auth/hd/common/ORCode/produce.htm", 200); ++i)
        Sleep(100);
    EXPECT_TRUE(ServedOverTls("/sso/device", 302));
    ASSERT_TRUE(ServedOverTls("/pages/auth/hd/common/ORCode/produce.htm", 200));

    // The page's print button "打印两份": where the page draws it in a view of the browser
    // control's size (the window's client area without its 5-dot margin and 45-dot header),
    // placed where the control lies in the window.
    RECT area;
    GetClientRect(window, &area);
    const RECT view = {5, 50, area.right - 5, area.bottom - 5};
    POINT button = {};
    ASSERT_TRUE(PageView().Find(m_pages + "/pages/auth/hd/common/ORCode/produce.htm", view.right - view.left,
                                view.bottom - view.top, RGB(0x2E, 0x7D, 0x32), button))
        << "the label page's print button";
    Sleep(1000);  // the window's own page has settled too
    const LPARAM at = MAKELPARAM(view.left + button.x + 6, view.top + button.y + 6);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
    for (int i = 0; i < 300 && Jobs().empty(); ++i)
        Sleep(100);
    const std::vector<std::wstring> jobs = Jobs();
    ASSERT_EQ(1u, jobs.size()) << "one spool job";
    pplbview::SpoolJob job;
    std::string error;
    ASSERT_TRUE(pplbview::ReadSpool(ReadFileBytes(jobs[0]), job, error)) << error;
    ASSERT_EQ(2u, job.labels.size()) << "the page's archive holds four images";
    for (const pplbview::PrintedLabel& label : job.labels) {
        EXPECT_EQ(2, label.copies);
        EXPECT_EQ(2u, label.placements.size());
    }

    ASSERT_NE(nullptr, exitEvent);
    SetEvent(exitEvent);
    EXPECT_EQ(0, client.WaitForExit(5000));
    CloseHandle(exitEvent);
}

TEST(LabelClientProcessTest, ClosingTheWindowEndsTheProgram)
{
    LabelClientProcess client;
    ASSERT_TRUE(client.Start());
    HWND window = WaitForMainWindow();
    ASSERT_NE(nullptr, window);
    // The first navigation has made the browser by now.
    Sleep(500);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, client.WaitForExit(10000));
}

}  // namespace
