// The controller in this process, bound to the fake OmbiClient.dll next to the test.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <thread>

#include <QuarneBase/QuarneBaseApi.h>

#include "ControllerTestSupport.h"
#include "PathHelper.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// The text the program logs when a UI-thread handler is called from another thread; the tests
// search the log for it.
const wchar_t kOffUIThread[] = L"非UI线程更新界面，可能引起崩溃";

// Creates an empty general array through the library's object factory; the pointer stays null if
// creation fails.
CComPtr<IGeneralArray> MakeArray()
{
    CComPtr<IGeneralArray> array;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&array));
    return array;
}

struct WindowSearch {
    HWND owner;
    HWND found;
};

// Stops at the first visible window owned by the given window.
BOOL CALLBACK FindOwnedVisibleWindow(HWND window, LPARAM param)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == search->owner) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

TEST(ControllerStartUp, CallsTheClientLibraryInOrderOnTheUIThread)
{
    const StartedController& started = StartController();
    ASSERT_EQ(S_OK, started.initResult);

    std::vector<std::string> names;
    // Each start-up call must have been recorded on the test thread, which is the UI thread.
    for (const RecordedCall& call : started.startUpCalls) {
        names.push_back(call.name);
        EXPECT_EQ(GetCurrentThreadId(), call.threadId) << call.name;
    }
    const std::vector<std::string> expected = {"Init", "SetDataPath", "RegisterCallback", "InitDataUpload",
                                               "CheckUpdate", "StartHttpServer"};
    EXPECT_EQ(expected, names);

    ASSERT_EQ(expected.size(), started.startUpCalls.size());
    // The fake records the ANSI path as UTF-8.
    const std::string dataPath = started.startUpCalls[1].text;
    // Converting through wide text back to ANSI lets the path be compared with the ANSI data
    // folder.
    EXPECT_EQ(GetCommonAppDataDir(), Ansi(Wide(dataPath)));
    EXPECT_EQ('\\', dataPath.back());
    EXPECT_NE(nullptr, FakeClientControl::Get().Sink());
    // The sink the controller registered must be the very one the fake library holds.
    EXPECT_EQ(started.controller->GetSink(), FakeClientControl::Get().Sink());
}

TEST(ControllerStartUp, UpdateAnswerEndsTheWaitEarly)
{
    const StartedController& started = StartController();
    // The fake answers after 100 ms; the wait would last 60 s without the answer.
    EXPECT_LT(started.initMilliseconds, 10000u);
}

TEST(ControllerStartUp, WorkerThreadsRunTheirTasks)
{
    CUIImp* controller = StartController().controller;
    const char* const names[] = {"ImageImportThread", "UploadThread", "UploadThread2", "UploadThread3",
                                 "ScannerThread"};
    for (int i = 0; i < CUIImp::kWorkerThreadCount; ++i) {
        const CUIImp::WorkerThread which = static_cast<CUIImp::WorkerThread>(i);
        base::Thread& thread = controller->GetWorkerThread(which);
        EXPECT_EQ(names[i], thread.thread_name());
        ASSERT_TRUE(thread.IsRunning()) << names[i];

        // A manual-reset event that the probe sets on the worker thread; the 10 s wait below keeps
        // a hang from blocking the test.
        HANDLE ran = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD ranOn = 0;
        struct Probe {
            static void Run(HANDLE done, DWORD* threadId)
            {
                *threadId = GetCurrentThreadId();
                SetEvent(done);
            }
        };
        // The 20 ms delay makes the task go through the delayed posting path.
        ASSERT_TRUE(controller->PostWorkerTask(which, base::NewRunnableFunction(&Probe::Run, ran, &ranOn), 20));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran, 10000)) << names[i];
        EXPECT_EQ(thread.thread_id(), ranOn) << names[i];
        EXPECT_NE(GetCurrentThreadId(), ranOn);
        CloseHandle(ran);
    }
}

TEST(ControllerStartUp, ShowsTheSignInWindowAndKeepsTheHiddenWindowHidden)
{
    CUIImp* controller = StartController().controller;
    HWND hidden = controller->GetHiddenWindow();
    ASSERT_TRUE(IsWindow(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));

    WindowSearch search = {hidden, nullptr};
    // Up to 50 rounds of 100 ms pumping, about 5 s, for a visible window owned by the hidden
    // window to appear.
    for (int i = 0; i < 50 && !search.found; ++i) {
        PumpUI(100);
        EnumThreadWindows(GetCurrentThreadId(), FindOwnedVisibleWindow, reinterpret_cast<LPARAM>(&search));
    }
    ASSERT_NE(nullptr, search.found) << "no sign-in window after start-up";
    wchar_t title[64] = {};
    GetWindowTextW(search.found, title, 64);
    EXPECT_STREQ(L"Ombi阅卷客户端", title);
}

TEST(ControllerUpdateCheck, ComparesTheServerVersionWithTheProgramsOwn)
{
    CUIImp* controller = StartController().controller;
    // The program's own version is 1880, and the cases below are set around it.
    ASSERT_EQ(1880, CUIImp::GetLocalVersionNumber());

    struct Case {
        int serverVersion;  // -1: no answer
        bool needUpgrade;
        bool failureLine;
    };
    // A higher server version needs an upgrade, and an equal or lower one does not. A version of 0
    // or no answer means no upgrade and logs the failure line once.
    const Case cases[] = {
        {1881, true, false},
        {1880, false, false},
        {1000, false, false},
        {0, false, true},
        {-1, false, true},
    };
    // A 500 ms wait keeps the no-answer case short. The wait and the fake's answer are restored
    // afterwards, so later tests see the normal 60 s wait.
    controller->SetVersionWaitTime(500);
    for (const Case& c : cases) {
        TestLog::Get().Clear();
        // The fake answers with this version after 20 ms, or not at all for -1.
        FakeClientControl::Get().SetUpdateAnswer(c.serverVersion, 20);
        EXPECT_EQ(c.needUpgrade, controller->CheckNeedUpgrade()) << c.serverVersion;
        EXPECT_EQ(1u, TestLog::Get().LinesContaining(L"获取服务器端版本耗时：").size()) << c.serverVersion;
        EXPECT_EQ(c.failureLine ? 1u : 0u, TestLog::Get().LinesContaining(L"更新升级xml失败").size())
            << c.serverVersion;
    }
    controller->SetVersionWaitTime(60000);
    FakeClientControl::Get().SetUpdateAnswer(0, 0);
}

TEST(ControllerTasks, ExamListAnswerIsHandledOnTheUIThread)
{
    StartController();
    // Pumped first, so that work posted during start-up does not land in the cleared log.
    PumpUI(50);
    TestLog::Get().Clear();
    ASSERT_EQ(S_OK, FakeClientControl::Get().FireExamList(true));
    // 300 ms of pumping lets the handler task posted to the UI thread run.
    PumpUI(300);

    // No operation window exists yet: the handler reports it, on the UI thread.
    const std::vector<std::wstring> reports = TestLog::Get().LinesContaining(L"m_pOperationDlg no operation window");
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(GetCurrentThreadId(), TestLog::ThreadOf(reports[0]));
    EXPECT_TRUE(TestLog::Get().LinesContaining(kOffUIThread).empty());
}

TEST(ControllerTasks, ExamListAnswerWithoutDataChangesNothing)
{
    StartController();
    PumpUI(50);
    TestLog::Get().Clear();
    ASSERT_EQ(S_OK, FakeClientControl::Get().FireExamList(false));
    PumpUI(300);
    // No log line with the "UIImp(" prefix appears, so no handler step logged anything.
    EXPECT_TRUE(TestLog::Get().LinesContaining(L"UIImp(").empty());
}

TEST(ControllerTasks, UIThreadHandlerOffTheUIThreadOnlyLogsItsName)
{
    CUIImp* controller = StartController().controller;
    TestLog::Get().Clear();
    DWORD workerId = 0;
    HRESULT result = E_FAIL;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // Called directly on a second thread, the handler must return 0 and only log its name
        // together with the off-thread text.
        result = controller->_UIThread_OnExamList(MakeArray());
    });
    worker.join();

    EXPECT_EQ(0, result);
    const std::vector<std::wstring> lines =
        TestLog::Get().LinesContaining(std::wstring(L"_UIThread_OnExamList") + kOffUIThread);
    ASSERT_EQ(1u, lines.size());
    // The log line records the thread that wrote it, and here that is the worker thread.
    EXPECT_EQ(workerId, TestLog::ThreadOf(lines[0]));
    // It went no further: the missing operation window is not reached.
    EXPECT_TRUE(TestLog::Get().LinesContaining(L"m_pOperationDlg no operation window").empty());
}

TEST(ControllerLabelClient, StartsTheLabelClientWithEveryValueIntact)
{
    CUIImp* controller = StartController().controller;
    const std::wstring argsFile = ProgramFolder() + L"label_client_args.txt";
    DeleteFileW(argsFile.c_str());
    SetEnvironmentVariableW(L"OMBI_TEST_ARGS_FILE", argsFile.c_str());

    // The values carry spaces, a quote and a trailing backslash, so the check shows whether each
    // one comes back as a single argument.
    ASSERT_EQ(S_OK, controller->LaunchLabelClient(L" 王 老师 ", L"wang laoshi", L"t\"ick et\\",
                                                   L"C:\\photo cache\\head 1.png"));
    std::string arguments;
    // Polls up to 200 times at 50 ms, about 10 s. The stub moves its file into place whole, so the
    // first non-empty read is the complete list.
    for (int i = 0; i < 200 && arguments.empty(); ++i) {
        Sleep(50);
        arguments = ReadFileBytes(argsFile);
    }
    // The stub's own path comes first, then -a, -u, -t and -h with their values. The name arrives
    // as 王老师 without its spaces, while the ticket keeps its quote and its trailing backslash.
    const std::string expected = Utf8(ProgramFolder()) + "Tessvane.exe\n-a\nwang laoshi\n-u\n" + Utf8(L"王老师") +
                                 "\n-t\nt\"ick et\\\n-h\nC:\\photo cache\\head 1.png\n";
    EXPECT_EQ(expected, arguments);
    DeleteFileW(argsFile.c_str());
}
