// Tessvane.exe as the marking client starts and ends it: one instance at a time, the exit request
// ends it within about a second, closing its window ends it, and its logs are set up and cleaned.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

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
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_process.hProcess, 99);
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

TEST(LabelClientProcessTest, TheExitRequestEndsItWithinAboutASecond)
{
    LabelClientProcess client;
    ASSERT_TRUE(client.Start());
    HANDLE exitEvent = WaitForExitEvent();
    ASSERT_NE(nullptr, exitEvent);
    ASSERT_NE(nullptr, WaitForMainWindow());
    const DWORD start = GetTickCount();
    SetEvent(exitEvent);
    EXPECT_EQ(0, client.WaitForExit(5000));
    EXPECT_LT(GetTickCount() - start, 2500u);
    CloseHandle(exitEvent);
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
