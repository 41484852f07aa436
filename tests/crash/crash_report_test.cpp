// The crash reporter end to end: a child installs it and crashes, its filter starts Faultpost.exe
// from the program folder, and the test reads what Faultpost decoded from the shared block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "CrashReport.h"
#include "PlatformFaults.h"

namespace {

// Four minutes per child or Faultpost run, after which the process is terminated.
const DWORD kChildTimeoutMs = 240000;

std::wstring FromUtf8(const std::string& text)
{
    // MultiByteToWideChar fails on a zero length, so the empty case is answered directly.
    if (text.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size);
    return result;
}

std::string ReadFileBytes(const std::wstring& path)
{
    // Returns empty when the file cannot be opened, so a missing file parses to an empty record.
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char block[4096];
    DWORD read = 0;
    while (ReadFile(file, block, sizeof(block), &read, nullptr) && read)
        bytes.append(block, read);
    CloseHandle(file);
    return bytes;
}

// "key=value" lines after "[crash]" (or from the start when there is none); the text before that
// marker goes to preamble.
std::map<std::string, std::wstring> ParseRecord(const std::string& bytes, std::wstring* preamble = nullptr)
{
    std::map<std::string, std::wstring> values;
    // Including the newline keeps the search from matching the marker inside a longer line.
    const size_t marker = bytes.find("[crash]\n");
    if (preamble)
        *preamble = FromUtf8(bytes.substr(0, marker));
    // 8 is the length of "[crash]\n". For "head\n[crash]\nk=v\nbad\nx=a=b" the preamble is
    // "head\n" and the values are k:"v" and x:"a=b"; the line without '=' is skipped. With no
    // marker, substr takes the whole text as preamble.
    size_t position = marker == std::string::npos ? 0 : marker + 8;
    while (position < bytes.size()) {
        size_t end = bytes.find('\n', position);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(position, end - position);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = FromUtf8(line.substr(equals + 1));
        // After the last line end equals size, so position passes the end and the loop stops.
        position = end + 1;
    }
    return values;
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Keeps the trailing backslash; CrashChild.exe and Faultpost.exe are looked for beside the
    // test program.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

// This process's environment with "_" removed, or set.
std::vector<wchar_t> EnvironmentWithUnderscore(bool present)
{
    std::vector<wchar_t> block;
    wchar_t* strings = GetEnvironmentStringsW();
    // The block is a run of zero-terminated entries ended by an empty one.
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        // Drops every existing "_" entry, so the child sees either none or exactly the one added
        // below.
        if (wcsncmp(entry, L"_=", 2) != 0)
            block.insert(block.end(), entry, entry + wcslen(entry) + 1);
    }
    FreeEnvironmentStringsW(strings);
    if (present) {
        const wchar_t underscore[] = L"_=/usr/bin/wine";
        block.insert(block.end(), underscore, underscore + wcslen(underscore) + 1);
    }
    // The extra zero ends the block as CreateProcessW expects.
    block.push_back(L'\0');
    return block;
}

// Filled by RunChild: child holds the parsed child.txt, record the key=value part of
// client_info.dat, and preamble the text before its marker.
struct ChildRun {
    DWORD processId = 0;
    DWORD exitCode = 0;
    bool ended = false;
    std::string childText;
    std::map<std::string, std::wstring> child;
    std::map<std::string, std::wstring> record;
    std::wstring preamble;
};

std::wstring Value(const std::map<std::string, std::wstring>& values, const char* key)
{
    const auto found = values.find(key);
    // A missing key shows as "<missing>", which differs from an empty value, so checks that expect
    // "" still fail when the key is absent.
    return found == values.end() ? L"<missing>" : found->second;
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // Process id and test name keep runs and tests in separate folders.
        m_folder = std::wstring(temp) + L"ombi_crash_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                   FromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ResetFolder();
    }
    void TearDown() override { RemoveFolder(); }

    void RemoveFolder()
    {
        // Only these three files are removed, so RemoveDirectoryW fails if anything else is left
        // in the folder.
        for (const wchar_t* name : {L"child.txt", L"client_info.dat", L"OmbiMarking.dmp"})
            DeleteFileW((m_folder + L"\\" + name).c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    void ResetFolder()
    {
        RemoveFolder();
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
    }

    ChildRun RunChild(const wchar_t* mode, bool underscore)
    {
        ChildRun run;
        std::wstring command = L"\"" + ProgramFolder() + L"CrashChild.exe\" \"" + m_folder + L"\" " + mode;
        std::vector<wchar_t> environment = EnvironmentWithUnderscore(underscore);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // CREATE_UNICODE_ENVIRONMENT is needed because the block is wide text.
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), nullptr, &startup, &process)) {
            ADD_FAILURE() << "CrashChild.exe did not start: " << GetLastError();
            return run;
        }
        run.processId = process.dwProcessId;
        run.ended = WaitForSingleObject(process.hProcess, kChildTimeoutMs) == WAIT_OBJECT_0;
        if (!run.ended) {
            // Neither the child nor its reporter may outlive the test.
            TerminateProcess(process.hProcess, 1);
            DWORD ignored = 0;
            // The reporter runs as its own process, so terminating the child alone would leave it
            // running.
            if (DWORD reporter = FindProcessIdByName(L"faultpost", &ignored)) {
                if (HANDLE stuck = OpenProcess(PROCESS_TERMINATE, FALSE, reporter)) {
                    TerminateProcess(stuck, 1);
                    CloseHandle(stuck);
                }
            }
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // The files are read even after a time-out, so a failure shows whatever was written.
        run.childText = ReadFileBytes(m_folder + L"\\child.txt");
        run.child = ParseRecord(run.childText);
        run.record = ParseRecord(ReadFileBytes(m_folder + L"\\client_info.dat"), &run.preamble);
        return run;
    }

    std::wstring m_folder;
};

std::wstring ExpectedReportTexts()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // The expected preamble depends on the running OS version, so it is built from the same call
    // here.
    GetVersionExW(&version);
    wchar_t text[512] = {};
    _snwprintf(text, 511,
               L"OS VERSION: %u.%u    OmbiMarking VERSION: 1.8.8    IP: 10.0.0.7    ID: [n/a]\n\n"
               L"op=crash@#pccode=PC-测试-01@#osver=%u.%u.%u@#appver=1.8.8\n",
               static_cast<unsigned>(version.dwMajorVersion), static_cast<unsigned>(version.dwMinorVersion),
               static_cast<unsigned>(version.dwMajorVersion), static_cast<unsigned>(version.dwMinorVersion),
               static_cast<unsigned>(version.dwBuildNumber));
    return text;
}

TEST_F(CrashReportTest, WorkerThreadCrashIsHandedToTheReporterWithOrWithoutUnderscore)
{
    // Both cases run in one test, with the folder reset between them so each reads only its own
    // files.
    for (bool underscore : {true, false}) {
        SCOPED_TRACE(underscore ? "with _ set" : "without _");
        ResetFolder();
        const ChildRun run = RunChild(L"worker", underscore);
        ASSERT_TRUE(run.ended) << "the crashed program did not end";
        ASSERT_EQ(L"1", Value(run.child, "installed"));
#if defined(_M_X64) || defined(__x86_64__)
        // The hook takes over a 32-bit hot-patch prologue; the shipped build is 32-bit and must
        // always hook, the x86_64 build of the tests may not.
        if (Value(run.child, "replace_returned_null") == L"0")
            GTEST_SKIP() << "SetUnhandledExceptionFilter cannot be hooked on this architecture";
#endif
        // The value is 1 when the child's own SetUnhandledExceptionFilter call handed back null
        // instead of the reporter's filter.
        ASSERT_EQ(L"1", Value(run.child, "replace_returned_null"));
        EXPECT_EQ(0u, run.child.count("replacement_filter_ran")) << "a later SetUnhandledExceptionFilter took over";
        // The child's exit code is the exception code itself.
        EXPECT_EQ(PageFaultExceptionCode(), run.exitCode);
        EXPECT_EQ(L"1", Value(run.child, "exit_event_closed"));
        ASSERT_FALSE(run.record.empty()) << "Faultpost wrote no client information";

        const std::wstring mapping = L"OmbiMarking_Faultpost_" + std::to_wstring(run.processId);
        // Program, block name, upload URL and crashed program, each quoted.
        const std::wstring fourValues = L"\"" + ProgramFolder() + L"Faultpost.exe\" \"" + mapping +
                                        L"\" \"http://127.0.0.1:9/crash\" \"" + ProgramFolder() + L"CrashChild.exe\"";
        EXPECT_EQ(fourValues, Value(run.child, "command_line_before"));
        // After SetClientInfo the PC code follows as a fifth quoted argument with a trailing
        // space, hence argument_count 5 and that code as argument4.
        EXPECT_EQ(fourValues + L" \"PC-测试-01\" ", Value(run.record, "command_line"));
        EXPECT_EQ(L"5", Value(run.record, "argument_count"));
        EXPECT_EQ(mapping, Value(run.record, "argument1"));
        EXPECT_EQ(L"PC-测试-01", Value(run.record, "argument4"));

        EXPECT_EQ(ExpectedReportTexts(), run.preamble);
        EXPECT_EQ(std::to_wstring(PageFaultExceptionCode()), Value(run.record, "exception_code"));
        EXPECT_NE(L"0", Value(run.record, "exception_pointers"));
        EXPECT_NE(L"0", Value(run.record, "exception_address"));
        // The crashing thread's instruction pointer is the faulting address.
        EXPECT_EQ(Value(run.record, "exception_address"), Value(run.record, "thread_context_ip"));
        EXPECT_NE(L"0", Value(run.record, "thread_context_flags"));
        EXPECT_EQ(std::to_wstring(run.processId), Value(run.record, "process_id"));
        EXPECT_EQ(Value(run.child, "worker_thread"), Value(run.record, "thread_id"));
        EXPECT_EQ(Value(run.child, "main_thread"), Value(run.record, "main_thread_id"));
        // The crash is on a worker, so the main thread's context was captured, with CONTEXT_ALL
        // flags and nonzero instruction and stack pointers.
        EXPECT_EQ(L"0", Value(run.record, "main_context_zero"));
        EXPECT_EQ(std::to_wstring(CONTEXT_ALL), Value(run.record, "main_context_flags"));
        EXPECT_NE(L"0", Value(run.record, "main_context_ip"));
        EXPECT_NE(L"0", Value(run.record, "main_context_sp"));
        EXPECT_EQ(m_folder + L"\\OmbiMarking.dmp", Value(run.record, "dump_path"));
        EXPECT_EQ(m_folder + L"\\client_info.dat", Value(run.record, "client_info_path"));
        EXPECT_EQ(L"OmbiMarking.dmp", Value(run.record, "dump_file_name"));
        EXPECT_EQ(L"", Value(run.record, "error_text"));
        EXPECT_EQ(L"1", Value(run.record, "reserved_zero"));

        if (MiniDumpsWork()) {
            EXPECT_EQ(L"1", Value(run.record, "dump_written")) << "dump error " << Value(run.record, "dump_error");
            // rfind with position 0 matches only at the start, so the dump must begin with the
            // "MDMP" signature.
            EXPECT_EQ(0u, ReadFileBytes(m_folder + L"\\OmbiMarking.dmp").rfind("MDMP", 0));
        } else {
            // No minidump can be written here at all: the failure is recorded.
            EXPECT_EQ(L"0", Value(run.record, "dump_written"));
            EXPECT_NE(L"0", Value(run.record, "dump_error"));
        }
    }
}

TEST_F(CrashReportTest, MainThreadCrashLeavesTheMainThreadContextZero)
{
    const ChildRun run = RunChild(L"main", true);
    ASSERT_TRUE(run.ended) << "the crashed program did not end";
    ASSERT_FALSE(run.record.empty()) << "Faultpost wrote no client information";
    EXPECT_EQ(PageFaultExceptionCode(), run.exitCode);
    EXPECT_EQ(Value(run.child, "main_thread"), Value(run.record, "thread_id"));
    EXPECT_EQ(Value(run.child, "main_thread"), Value(run.record, "main_thread_id"));
    // Here the crashing thread is the main one, so no separate main-thread context is filled and
    // the record marks it zero.
    EXPECT_EQ(L"1", Value(run.record, "main_context_zero"));
    EXPECT_EQ(L"", Value(run.record, "error_text"));
}

TEST_F(CrashReportTest, TwoThreadsCrashingTogetherGiveOneReportAndTheProcessEnds)
{
    const ChildRun run = RunChild(L"two", true);
    ASSERT_TRUE(run.ended) << "the crashed program hung";
    EXPECT_EQ(PageFaultExceptionCode(), run.exitCode);
    // The filter's work ran for one of the two crashes only.
    size_t closed = 0;
    // Counts every occurrence, not only the first, so a second run of the filter's work would show
    // as 2.
    for (size_t at = run.childText.find("exit_event_closed=1"); at != std::string::npos;
         at = run.childText.find("exit_event_closed=1", at + 1))
        ++closed;
    EXPECT_EQ(1u, closed) << run.childText;
    ASSERT_FALSE(run.record.empty()) << "Faultpost wrote no client information";
    const std::wstring reported = Value(run.record, "thread_id");
    // Either worker may be the one reported, but it must be one of the two the child logged.
    EXPECT_TRUE(reported == Value(run.child, "worker_thread_1") || reported == Value(run.child, "worker_thread_2"))
        << run.childText;
    EXPECT_EQ(Value(run.child, "main_thread"), Value(run.record, "main_thread_id"));
    EXPECT_EQ(L"", Value(run.record, "error_text"));
}

TEST(Faultpost, EndsAtOnceWithoutABlockToRead)
{
    // Without arguments Faultpost ends with 1; with a block name that no process created it ends
    // with 2.
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
    } cases[] = {
        {L"", 1},
        {L" \"OmbiMarking_Faultpost_no_such_block\" \"http://127.0.0.1:9/\" \"c:\\x\\a.exe\" ", 2},
    };
    for (const auto& c : cases) {
        std::wstring command = L"\"" + ProgramFolder() + L"Faultpost.exe\"" + c.arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process));
        const bool ended = WaitForSingleObject(process.hProcess, kChildTimeoutMs) == WAIT_OBJECT_0;
        if (!ended)
            TerminateProcess(process.hProcess, 1);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_TRUE(ended);
        EXPECT_EQ(c.exitCode, exitCode);
    }
}

TEST(CrashReportInstall, BlockThatCannotBeCreatedInstallsNothing)
{
    // Clears the filter and keeps the previous one, to be restored at the end.
    const LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(nullptr);
    CCrashReport report;
    // A null name and a name in a namespace that does not exist must both fail to create the
    // block.
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"no\\such\\namespace\\block"}) {
        EXPECT_FALSE(report.Install(L"c:\\x\\client_info.dat", name, L"c:\\x\\Faultpost.exe", L"c:\\x\\a.dmp",
                                    L"http://127.0.0.1:9/", L"c:\\x\\a.exe"));
        EXPECT_FALSE(report.IsInstalled());
    }
    // Neither filter nor hook: SetUnhandledExceptionFilter still hands back what was set.
    EXPECT_EQ(nullptr, SetUnhandledExceptionFilter(&TopLevelExceptionFilter));
    // Restoring the saved filter returns the one just set and leaves the process as it was before
    // the test.
    EXPECT_EQ(&TopLevelExceptionFilter, SetUnhandledExceptionFilter(before));
}

TEST(SharingMemory, BlockIsSharedByNameAndClosedOnRemap)
{
    const std::wstring name = L"OmbiCrashTestBlock_" + std::to_wstring(GetCurrentProcessId());
    CSharingMemory<TExceptionContext> writer;
    ASSERT_TRUE(writer.Map(name.c_str()));
    // Map creates the block when none exists yet, and a new block starts zeroed.
    EXPECT_EQ(0u, writer->processId) << "a new block starts zero";
    writer->processId = 4242;
    {
        CSharingMemory<TExceptionContext> reader;
        ASSERT_TRUE(reader.Map(name.c_str()));
        // The reader maps the same block by name, so it sees the writer's value.
        EXPECT_EQ(4242u, reader->processId);
    }
    // A null name fails.
    EXPECT_FALSE(writer.Map(nullptr));
    ASSERT_TRUE(writer.Map((name + L"_other").c_str()));
    // A different name gives a different block, which starts zeroed.
    EXPECT_EQ(0u, writer->processId);
    // Remapping closed the first block, which had no other holder, so it starts anew.
    CSharingMemory<TExceptionContext> again;
    ASSERT_TRUE(again.Map(name.c_str()));
    EXPECT_EQ(0u, again->processId);
    writer.Close();
    // After Close, the writer maps no block.
    EXPECT_FALSE(writer.IsMapped());
}

}  // namespace
