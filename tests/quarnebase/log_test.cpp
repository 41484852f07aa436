// The log controller with its file and memory appenders, configured the way the programs do it.
#include <functional>
#include <map>
#include <regex>
#include <thread>
#include <vector>

#include "TestSupport.h"

using namespace QuarneBase;

namespace {

// Splits on CR LF. Bytes after the last CR LF fail the check: "a\r\nb" gives only "a", leaving
// start 3 against a size of 4.
std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(bytes.size(), start) << "the file ends with a complete line";
    return lines;
}

// Lists the names matching a wildcard pattern, without "." and "..". The list is empty when
// nothing matches or the folder does not exist.
std::vector<std::wstring> ListFolder(const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(entry.cFileName, L".") && wcscmp(entry.cFileName, L".."))
            names.push_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

class LogTest : public QuarneBaseTest {
protected:
    // Each test gets a new temporary folder, and the controller is initialised with the ini path
    // and the log folder inside it.
    void SetUp() override
    {
        m_folder = MakeTempFolder();
        ASSERT_EQ(S_OK, GetLogController(&m_controller));
        ASSERT_EQ(S_OK, m_controller->Init(BstrArg(m_folder + L"debugset.ini"), BstrArg(m_folder)));
    }

    void TearDown() override
    {
        // The controller is uninitialised before its folder is removed. The base check for live
        // objects runs last, after the fixture has released its controller.
        m_controller->Uninit();
        m_controller.Reset();
        RemoveFolder(m_folder);
        QuarneBaseTest::TearDown();
    }

    HRESULT Add(REFCLSID classId, const std::wstring& name, const std::wstring& attributes)
    {
        Ref<ILogAppender> appender;
        HRESULT result = CreateObjectNative(classId, IID_ILogAppender, appender.OutVoid());
        // If the appender cannot be created, that failure is returned and AddAppender is never
        // called.
        if (SUCCEEDED(result))
            result = m_controller->AddAppender(BstrArg(name), appender.Get(), BstrArg(attributes));
        return result;
    }

    // A memory appender added as "memory" and handed to the controller as its memory log.
    void AddMemoryLog(const std::wstring& attributes, Ref<IMemoryAppender>& memory)
    {
        Ref<ILogAppender> appender;
        Create(CLSID_MemoryAppender, appender);
        ASSERT_EQ(S_OK, m_controller->AddAppender(BstrArg(L"memory"), appender.Get(), BstrArg(attributes)));
        // Asks the same object for its IMemoryAppender interface.
        ASSERT_EQ(S_OK, appender->QueryInterface(IID_IMemoryAppender, memory.OutVoid()));
        ASSERT_EQ(S_OK, m_controller->SetMemoryLog(memory.Get()));
    }

    // Returns the newest kept line, or an empty string when there are no lines or the read fails.
    std::wstring LastLine(IMemoryAppender* memory)
    {
        ULONG count = 0;
        Bstr line;
        memory->GetCount(&count);
        if (count == 0 || FAILED(memory->GetLine(count - 1, &line)))
            return L"";
        return line.Text();
    }

    std::wstring m_folder;
    Ref<ILogController> m_controller;
};

TEST_F(LogTest, StartUpSetUpLogsWholeLinesFromManyThreads)
{
    Ref<IMemoryAppender> memory;
    // 8 threads writing 250 lines each make 2000 lines, more than the 1000 this memory log keeps.
    AddMemoryLog(L"buf_size=\"1000\"", memory);
    const std::wstring logs = m_folder + L"logs\\";
    // ${T} and ${PID} in the path end up as 14 digits and the process id, as the file-name regex
    // below requires.
    ASSERT_EQ(S_OK, Add(CLSID_FileAppender, L"ulog",
                        L"path=\"" + logs + L"XLog_${T}_${PID}.log\" time_fmt=\"%Y-%m-%d %H:%M:%S\" alignmode=\"2\" "
                        L"tagwidth=\"16\" outlvl=\"64\" dmplvl=\"64\" dmplogcount=\"60\" dmpfilecount=\"0\" "
                        L"dmpfileglobalcount=\"6\" encrypt=\"0\" rewind=\"0\" maxsize=\"10000000\" "));
    // The appender with enable="false" is accepted, but it must create no _debuginfo folder.
    ASSERT_EQ(S_OK, Add(CLSID_FileAppender, L"file",
                        L"enable=\"false\" path=\"${PP}\\logs\\${DATE}_debuginfo\\XLog_${T}_${PID}.log\" "
                        L"time_fmt=\"%Y-%m-%d %H:%M:%S\" alignmode=\"2\" tagwidth=\"16\" encrypt=\"0\" "));

    const int threads = 8, linesPerThread = 250;
    const std::string narrow = Ansi(L"窄字符");
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &narrow] {
            for (int i = 0; i < linesPerThread; ++i)
                Log(32, L"线程%d 第%d行 %hs %s\n", t, i, narrow.c_str(), L"宽字符“引号”");
        });
    }
    for (auto& worker : workers)
        worker.join();
    // Uninit runs before the file is read, and TearDown calls it again, so a second Uninit must be
    // harmless.
    m_controller->Uninit();

    const std::vector<std::wstring> files = ListFolder(logs + L"*");
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(std::regex_match(Utf8(files[0]), std::regex("XLog_\\d{14}_" + std::to_string(GetCurrentProcessId()) +
                                                             "\\.log")))
        << Utf8(files[0]);
    EXPECT_TRUE(ListFolder(m_folder + L"logs\\*_debuginfo").empty()) << "the switched-off appender writes nothing";

    // Groups: 1 is the writing thread's id, 2 is the worker number t, and 3 is the line number i.
    // Timestamp, thread id and level 32 come before the text.
    const std::regex layout(Utf8(L"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[(\\d+)\\] \\[32\\] 线程(\\d) 第(\\d+)行 "
                                 L"窄字符 宽字符“引号”"));
    std::map<int, std::vector<int>> seen;
    std::map<int, std::string> threadIds;
    for (const std::string& line : SplitLines(ReadFileBytes(logs + files[0]))) {
        std::smatch match;
        // Every line must match in full, which shows that no two threads' writes are mixed within
        // one line.
        ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
        const int t = std::stoi(match[2]);
        seen[t].push_back(std::stoi(match[3]));
        // All lines from the same worker must carry the same thread id.
        if (threadIds.count(t)) {
            EXPECT_EQ(threadIds[t], match[1].str());
        }
        threadIds[t] = match[1];
    }
    ASSERT_EQ(static_cast<size_t>(threads), seen.size());
    for (const auto& lines : seen) {
        ASSERT_EQ(static_cast<size_t>(linesPerThread), lines.second.size());
        for (int i = 0; i < linesPerThread; ++i)
            EXPECT_EQ(i, lines.second[i]) << "each thread's lines arrive in order";
    }

    ULONG kept = 0;
    memory->GetCount(&kept);
    // Exactly 1000 of the 2000 lines are kept, and the memory lines follow the same layout as the
    // file lines.
    EXPECT_EQ(1000u, kept);
    Bstr line;
    memory->GetLine(0, &line);
    EXPECT_TRUE(std::regex_match(Utf8(line.Text()), layout)) << Utf8(line.Text());
}

// What the format conventions produce, line by line.
TEST_F(LogTest, FormatConventions)
{
    Ref<IMemoryAppender> memory;
    // Holds 10 lines, and each case checks only the newest line.
    AddMemoryLog(L"buf_size=\"10\"", memory);
    const std::string path = Ansi(L"C:\\扫描\\图片.jpg");
    const std::string name = Ansi(L"窄");

    const struct {
        std::function<HRESULT()> log;
        std::wstring expected;
    } cases[] = {
        {[&] { return Log(64, L"%s|%hs|%S|%ls|%ws", L"宽", path.c_str(), name.c_str(), L"l", L"w"); },
         L"宽|C:\\扫描\\图片.jpg|窄|l|w"},
        {[&] { return Log(64, L"%d %i %u %x %X %o", -1, 2, 3000000000u, 255, 255, 8); }, L"-1 2 3000000000 ff FF 10"},
        {[&] { return Log(64, L"%I64d %lld %I64u %Iu %ld", -5000000000LL, 6000000000LL, 18000000000000000000ULL,
                          static_cast<size_t>(12345), 7L); },
         L"-5000000000 6000000000 18000000000000000000 12345 7"},
        {[&] { return Log(64, L"[%5d][%-5d][%05d][%*d][%.3s][%5.1f]", 42, 42, 42, 4, 7, L"abcdef", 3.14159); },
         L"[   42][42   ][00042][   7][abc][  3.1]"},
        {[&] { return Log(64, L"%c%c%hc %% 100%%", L'中', L'文', 'a'); }, L"中文a % 100%"},
        {[&] { return Log(64, L"%s %hs", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)); },
         L"(null) (null)"},
        {[&] { return Log(64, L"text with line end\r\n"); }, L"text with line end"},
        {[&] { return Log(64, L"%hd %hhu", 70000, 300); }, L"4464 44"},
    };
    // The expectations trace these conventions: %S with a wide format takes a narrow string; %hd
    // of 70000 gives 70000 - 65536 = 4464; %hhu of 300 gives 300 - 256 = 44; %o of 8 gives 10; a
    // null string prints (null); and a trailing CR LF is dropped.
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, c.log());
        const std::wstring line = LastLine(memory.Get());
        // The text starts right after "] [64] ", which is 7 characters long.
        const size_t text = line.find(L"] [64] ");
        ASSERT_NE(std::wstring::npos, text) << Utf8(line);
        EXPECT_EQ(c.expected, line.substr(text + 7));
    }
    // A null format is refused.
    EXPECT_EQ(E_INVALIDARG, Log(64, nullptr));
}

TEST_F(LogTest, PathPlaceholdersAndOutputLevel)
{
    ASSERT_EQ(S_OK, Add(CLSID_FileAppender, L"dated",
                        L"path=\"${PP}\\logs\\${DATE}_debuginfo\\XLog_Tessvaning${T}_${PID}.log\" outlvl=\"32\" "));
    // With outlvl 32, the levels 16 and 32 are written and 64 is dropped, so only two lines reach
    // the file.
    ASSERT_EQ(S_OK, Log(16, L"sixteen"));
    ASSERT_EQ(S_OK, Log(32, L"thirty-two"));
    ASSERT_EQ(S_OK, Log(64, L"sixty-four"));
    m_controller->Uninit();

    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t date[16];
    // Builds ${DATE} as a four-digit year followed by a two-digit month and day.
    _snwprintf(date, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    // ${PP} resolves to the log folder given to Init, which is m_folder here.
    const std::wstring folder = m_folder + L"logs\\" + date + L"_debuginfo\\";
    const std::vector<std::wstring> files = ListFolder(folder + L"*");
    ASSERT_EQ(1u, files.size()) << Utf8(folder);
    EXPECT_TRUE(std::regex_match(Utf8(files[0]), std::regex("XLog_Tessvaning\\d{14}_" +
                                                             std::to_string(GetCurrentProcessId()) + "\\.log")));
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(folder + files[0]));
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("[16] sixteen"));
    EXPECT_NE(std::string::npos, lines[1].find("[32] thirty-two"));
}

TEST_F(LogTest, LongLogsGoOnInNumberedFilesWithoutLosingLines)
{
    const std::wstring path = m_folder + L"roll.log";
    // maxsize 300 caps each file at 300 bytes, so the 20 lines spread over roll.log, roll_1.log,
    // roll_2.log and so on.
    ASSERT_EQ(S_OK, Add(CLSID_FileAppender, L"ulog", L"path=\"" + path + L"\" maxsize=\"300\" "));
    for (int i = 0; i < 20; ++i)
        Log(32, L"line %02d %s", i, L"填充文字填充文字");
    m_controller->Uninit();

    std::vector<std::string> all;
    for (int n = 0;; ++n) {
        const std::wstring file = n == 0 ? path : m_folder + L"roll_" + std::to_wstring(n) + L".log";
        const std::string bytes = ReadFileBytes(file);
        // Stops at the first numbered file that reads as empty.
        if (bytes.empty())
            break;
        EXPECT_LE(bytes.size(), 300u) << Utf8(file);
        for (const std::string& line : SplitLines(bytes))
            all.push_back(line);
    }
    // All 20 lines must come back across the files, whole and in order.
    ASSERT_EQ(20u, all.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(std::string::npos, all[i].find("line " + std::string(i < 10 ? "0" : "") + std::to_string(i)));
}

TEST_F(LogTest, RefusedAppendersAreNotKeptAndLoggingGoesOn)
{
    Ref<IMemoryAppender> memory;
    AddMemoryLog(L"buf_size=\"5\"", memory);
    WriteFileBytes(m_folder + L"blocker", "a file where a folder would have to be");

    // The path value has no closing quote.
    EXPECT_EQ(E_INVALIDARG, Add(CLSID_FileAppender, L"a", L"path=\"" + m_folder + L"x.log"));
    EXPECT_EQ(E_INVALIDARG, Add(CLSID_FileAppender, L"b", L"path=\"" + m_folder + L"x.log\" encrypt=\"1\" "));
    EXPECT_EQ(E_INVALIDARG, Add(CLSID_FileAppender, L"c", L"path=\"\" "));
    EXPECT_EQ(E_INVALIDARG, Add(CLSID_FileAppender, L"d", L"path=\"" + m_folder + L"x.log\" maxsize=\"big\" "));
    EXPECT_EQ(E_INVALIDARG, Add(CLSID_MemoryAppender, L"e", L"buf_size=\"0\""));
    // Only a failure is required here, not a particular code.
    EXPECT_TRUE(FAILED(Add(CLSID_FileAppender, L"f", L"path=\"" + m_folder + L"blocker\\x.log\" ")));
    EXPECT_EQ(E_INVALIDARG, m_controller->AddAppender(BstrArg(L"g"), nullptr, BstrArg(L"")));

    ASSERT_EQ(S_OK, Log(64, L"still logging"));
    EXPECT_NE(std::wstring::npos, LastLine(memory.Get()).find(L"still logging"));
    // None of the refused file appenders left an x.log behind.
    EXPECT_TRUE(ListFolder(m_folder + L"*.log").empty());
}

TEST_F(LogTest, AssertOutReportsAndReturns)
{
    Ref<IMemoryAppender> memory;
    AddMemoryLog(L"buf_size=\"5\"", memory);
    ULONG before = 0, after = 0;
    GetAssertOutCount(&before);
    EXPECT_EQ(S_OK, AssertOut(L"IDLImpl\\ThinOmbiClientImpl", 42, L"pSink != NULL", L"回调为空"));
    // Null arguments are accepted and still counted, so the count grows by 2.
    EXPECT_EQ(S_OK, AssertOut(nullptr, 0, nullptr, nullptr));
    GetAssertOutCount(&after);
    EXPECT_EQ(before + 2, after);

    Bstr report;
    memory->GetLine(0, &report);
    const std::wstring text = report.Text();
    EXPECT_NE(std::wstring::npos, text.find(L"[64] AssertOut: IDLImpl\\ThinOmbiClientImpl(42): pSink != NULL 回调为空"))
        << Utf8(text);
}

TEST_F(LogTest, MemoryLogKeepsTheNewestLines)
{
    Ref<IMemoryAppender> memory;
    AddMemoryLog(L"buf_size=\"3\"", memory);
    for (int i = 1; i <= 5; ++i)
        Log(32, L"line %d", i);
    ULONG count = 0;
    ASSERT_EQ(S_OK, memory->GetCount(&count));
    ASSERT_EQ(3u, count);
    for (ULONG i = 0; i < count; ++i) {
        Bstr line;
        memory->GetLine(i, &line);
        EXPECT_NE(std::wstring::npos, line.Text().find(L"line " + std::to_wstring(i + 3)));
    }
    Bstr none;
    // Index 3 lies past the three kept lines.
    EXPECT_EQ(DISP_E_BADINDEX, memory->GetLine(3, &none));
    memory->Clear();
    memory->GetCount(&count);
    EXPECT_EQ(0u, count);
}

}  // namespace
