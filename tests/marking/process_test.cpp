// The marking client as a process: single instance, the exit request, the expiry of old logs at
// start, and a missing client library.
#include <gtest/gtest.h>

#include "ProcessTestSupport.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// Bound for each program start, long enough for the program to come up and bind its client
// library.
const DWORD kStartTimeoutMs = 60000;
// Exit code -1 as a DWORD; the second instance and the program without its client library are both
// expected to end with it.
const DWORD kMinusOne = static_cast<DWORD>(-1);

// Counts lines of the record that begin with the method name and a space. For example, "Init
// a\nxInit b\nInit c" counts 2, because the match in "xInit" is not at a line start.
size_t CountLines(const std::string& record, const std::string& method)
{
    size_t count = 0;
    // Each search resumes one character past the last hit, so every occurrence is checked for the
    // line-start rule.
    for (size_t at = record.find(method + " "); at != std::string::npos; at = record.find(method + " ", at + 1))
        if (at == 0 || record[at - 1] == '\n')
            ++count;
    return count;
}

// Backdates a file's last-write time by age, in FILETIME units of 100 ns. Because it uses ASSERT
// in a void function, a file that cannot be opened ends only this helper, not the calling test.
void SetAge(const std::wstring& path, ULONGLONG age)
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    // Joins the two 32-bit halves of the current time into one tick count before subtracting.
    const ULONGLONG ticks = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - age;
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Only the last-write time is changed; the creation and access times passed as null stay as
    // they were.
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

}  // namespace

TEST(MarkingProcess, SecondInstanceExitsAtOnceAndLeavesTheFirstRunning)
{
    MarkingProgram first(L"program");
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitStarted(kStartTimeoutMs)) << first.Record();

    // The first instance creates this event, so it must already be running for the open to
    // succeed.
    HANDLE firstEvent = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kMarkingFirstEvent);
    ASSERT_NE(nullptr, firstEvent);

    MarkingProgram second(L"program");
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(kMinusOne, second.WaitExit(kStartTimeoutMs));
    // The second one only set the first event; it never bound the client library.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(firstEvent, 0));
    EXPECT_EQ(0u, CountLines(second.Record(), "Init"));
    // A WaitExit of 0 returns STILL_ACTIVE while the process is still alive.
    EXPECT_EQ(STILL_ACTIVE, first.WaitExit(0));
    CloseHandle(firstEvent);
}

TEST(MarkingProcess, ExitRequestEndsTheProgramAndTheLabelClient)
{
    // Created before the program starts so that the program's signal has an event to land on. It
    // is auto-reset, and the zero-wait check consumes the signal.
    HANDLE labelClientExit = CreateEventW(nullptr, FALSE, FALSE, kLabelClientExitEvent);
    ASSERT_NE(nullptr, labelClientExit);
    MarkingProgram program(L"program");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitStarted(kStartTimeoutMs)) << program.Record();

    HANDLE exitEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, kMarkingExitEvent);
    ASSERT_NE(nullptr, exitEvent);
    const DWORD start = GetTickCount();
    SetEvent(exitEvent);
    CloseHandle(exitEvent);

    EXPECT_EQ(0u, program.WaitExit(10000));
    // The hidden window looks once a second.
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(labelClientExit, 0));
    CloseHandle(labelClientExit);
}

TEST(MarkingProcess, ExpiredLogFilesAreDeletedAtStart)
{
    MarkingProgram program(L"program");
    const std::wstring logs = program.Folder() + L"logs\\";
    CreateDirectoryW(logs.c_str(), nullptr);
    CreateDirectoryW((logs + L"sub").c_str(), nullptr);
    // One day in 100 ns ticks. The kept 7.5-day file and the removed 8.5-day file place the expiry
    // cutoff between them. The 30-day file shows that subfolders are not swept.
    const ULONGLONG day = 24ULL * 3600 * 10000000;
    WriteFileBytes(logs + L"eight_days.log", "old\n");
    SetAge(logs + L"eight_days.log", 8 * day + day / 2);
    WriteFileBytes(logs + L"seven_days.log", "recent\n");
    SetAge(logs + L"seven_days.log", 7 * day + day / 2);
    WriteFileBytes(logs + L"sub\\eight_days.log", "old\n");
    SetAge(logs + L"sub\\eight_days.log", 30 * day);

    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitStarted(kStartTimeoutMs)) << program.Record();
    EXPECT_FALSE(FileExists(logs + L"eight_days.log"));
    EXPECT_TRUE(FileExists(logs + L"seven_days.log"));
    EXPECT_TRUE(FileExists(logs + L"sub\\eight_days.log"));

    // The program's own log went into the same folder.
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((logs + L"XLog_*.log").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    std::string text;
    do {
        text += ReadFileBytes(logs + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_NE(std::string::npos, text.find(Utf8(L"初始化上传类")));

    program.Stop();
    // Startup keeps this file, so it is deleted here.
    DeleteFileW((logs + L"seven_days.log").c_str());
}

TEST(MarkingProcess, MissingClientLibraryIsReportedAndEndsTheProgram)
{
    MarkingProgram program(L"program_without_client");
    ASSERT_TRUE(program.Start());
    HWND box = nullptr;
    // Polls for up to 600 × 100 ms = 60 s, stopping early if the program ends without showing a
    // box.
    for (int i = 0; i < 600 && !box && program.WaitExit(0) == STILL_ACTIVE; ++i) {
        Sleep(100);
        box = FindMessageBox(program.ProcessId());
    }
    ASSERT_NE(nullptr, box) << "no message box; exit code " << program.WaitExit(0);
    // The box may be found before its text is in place.
    std::wstring text;
    // Gives the box up to 100 × 50 ms = 5 s to show the library's name.
    for (int i = 0; i < 100 && text.find(L"OmbiClient.dll") == std::wstring::npos; ++i) {
        Sleep(50);
        text = DialogText(box);
    }
    EXPECT_NE(std::wstring::npos, text.find(L"OmbiClient.dll")) << Utf8(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(kMinusOne, program.WaitExit(20000));
}

TEST(MarkingProcess, AtStartTheScanFolderLosesTheHalfMadeCopiesOfAnImportCutShortByAnExit)
{
    MarkingProgram program(L"program");
    const std::wstring scan = MakeTempFolder(L"marking_leftovers") + L"Ombi阅卷扫描目录";
    CreateDirectoryW(scan.c_str(), nullptr);
    const std::wstring config = program.Folder() + L"scan_config.ini";
    // The program reads scan_directory at start, which is how it finds this folder to clean.
    ASSERT_TRUE(WritePrivateProfileStringW(L"scan", L"scan_directory", scan.c_str(), config.c_str()));
    // Only the name in the import's copy pattern is removed; the scanner's own .tmp file and the
    // finished page stay.
    WriteFileBytes(scan + L"\\scan_0003.jpg.4000000-7.tmp", "half a page");
    WriteFileBytes(scan + L"\\scan_0001.jpg", "a page");
    WriteFileBytes(scan + L"\\scanner.tmp", "the scanner's own");

    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitStarted(kStartTimeoutMs)) << program.Record();
    EXPECT_FALSE(FileExists(scan + L"\\scan_0003.jpg.4000000-7.tmp"));
    EXPECT_TRUE(FileExists(scan + L"\\scan_0001.jpg"));
    EXPECT_TRUE(FileExists(scan + L"\\scanner.tmp"));
    program.Stop();
    DeleteFileW(config.c_str());
}
