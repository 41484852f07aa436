// Named worker threads: task order and delays, Stop, posting to a stopped thread, proxies.
#include "test_support.h"

#include <string>
#include <thread>
#include <vector>

#include "base/message_loop.h"
#include "base/message_loop_for_ui.h"
#include "base/message_loop_proxy.h"
#include "base/thread.h"

namespace {

using base_test::BaseTest;
using base_test::Counted;
using base_test::Flush;
using base_test::ManualClock;

// One finished task: its id and the microseconds between building its task and running it.
struct RunRecord
{
    int id;
    int64_t waited_us;  // from posting to running
};

// The worker thread adds runs while the test thread polls runs(), so both sides go through lock_.
class RunLog
{
public:
    void Add(int id, int64_t posted_us)
    {
        base::AutoLock hold(lock_);
        // The wait is measured on the default clock at run time, so it is real elapsed time even
        // in a test that gives the thread a manual clock.
        runs_.push_back(RunRecord{id, base_test::NowMicroseconds() - posted_us});
    }
    std::vector<RunRecord> runs()
    {
        base::AutoLock hold(lock_);
        return runs_;
    }
    // runs() copies the list once under the lock; the ids are taken from that copy outside it.
    std::vector<int> ids()
    {
        std::vector<int> ids;
        for (const RunRecord& run : runs())
            ids.push_back(run.id);
        return ids;
    }

private:
    base::Lock lock_;
    std::vector<RunRecord> runs_;
};

void LogRun(RunLog* log, int id, int64_t posted_us)
{
    log->Add(id, posted_us);
}

base::Task* LogTask(RunLog* log, int id)
{
    // The posting time is read before PostDelayedTask is called, so waited_us can only exceed the
    // time since the actual post. A task run exactly at its delay therefore still passes the
    // never-early check.
    return base::NewRunnableFunction(&LogRun, log, id, base_test::NowMicroseconds());
}

void WaitForGate(HANDLE gate)
{
    // Blocks the worker thread with no limit, so the test must set the event on every path.
    WaitForSingleObject(gate, INFINITE);
}

void SleepFor(DWORD ms)
{
    Sleep(ms);
}

HANDLE OpenThreadById(DWORD id, DWORD access)
{
    return OpenThread(access, FALSE, id);
}

// True when no thread with that id can be opened any more, or when its handle is already
// signalled; a zero timeout makes this a poll.
bool ThreadHasEnded(DWORD id)
{
    HANDLE thread = OpenThreadById(id, SYNCHRONIZE);
    if (!thread)
        return true;  // gone altogether
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

}  // namespace

class ThreadTest : public BaseTest
{
};

// Delays 60, 20, 40, 0, 20 ms for ids 0..4 give the expected order 3 (0 ms), 1 and 4 (both 20 ms,
// in posting order), 2 (40 ms) and 0 (60 ms).
TEST_F(ThreadTest, DelayedTasksRunInTimeOrderAndNeverEarly)
{
    base::Thread thread("DelayedTasks");
    ASSERT_TRUE(thread.Start());
    RunLog log;
    // Held until all are posted, so that a slow poster cannot change what is due first.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread.message_loop()->PostTask(base::NewRunnableFunction(&WaitForGate, gate));
    const int delays_ms[] = {60, 20, 40, 0, 20};
    for (int id = 0; id < 5; ++id)
        thread.message_loop()->PostDelayedTask(LogTask(&log, id), delays_ms[id]);
    SetEvent(gate);

    // Polls for at most 300×10 ms, about 3 s, then stops anyway, so missing runs show up in the
    // expectations instead of hanging the test.
    for (int i = 0; i < 300 && log.runs().size() < 5; ++i)
        Sleep(10);
    thread.Stop();
    CloseHandle(gate);

    EXPECT_EQ((std::vector<int>{3, 1, 4, 2, 0}), log.ids());
    // For example, task 2 must show at least 40000 µs.
    for (const RunRecord& run : log.runs())
        EXPECT_GE(run.waited_us, delays_ms[run.id] * 1000) << "task " << run.id << " ran early";
}

TEST_F(ThreadTest, WithAManualClockTasksWaitForTheirTimeAndEqualTimesKeepPostingOrder)
{
    // The thread takes time only from clock, so a delayed task becomes due only when the test
    // advances it.
    ManualClock clock;
    base::Thread::Options options;
    options.clock = &clock;
    base::Thread thread("ManualClock");
    ASSERT_TRUE(thread.StartWithOptions(options));
    base::MessageLoop* loop = thread.message_loop();
    Counted* recorder = Counted::Create();

    // The task recording 100 is due at 100 ms. The four tasks recording 0..3 all fall due at 50
    // ms, so they test that equal due times keep posting order.
    loop->PostDelayedTask(base::NewRunnableMethod(recorder, &Counted::Record, 100), 100);
    for (int id = 0; id < 4; ++id)
        loop->PostDelayedTask(base::NewRunnableMethod(recorder, &Counted::Record, id), 50);

    clock.AdvanceMilliseconds(49);
    // Flush posts an immediate task and waits for it, which proves that the loop has looked at its
    // queue at clock 49.
    ASSERT_TRUE(Flush(loop));
    EXPECT_TRUE(recorder->calls().empty()) << "nothing is due 1 ms before its time";

    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(Flush(loop));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), recorder->calls());

    clock.AdvanceMilliseconds(50);
    ASSERT_TRUE(Flush(loop));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 100}), recorder->calls());

    thread.Stop();
    // The test's own reference is released only after Stop, so BaseTest can check that the tasks
    // gave theirs back.
    recorder->Release();
}

// SleepFor(50) keeps the worker busy for a real 50 ms while the test posts and moves the manual
// clock to 60. At Stop, the three immediate tasks and the one due at 50 run. The one due at 100 is
// deleted, which drops its reference.
TEST_F(ThreadTest, StopRunsTheDueTasksJoinsAndDeletesTheRest)
{
    ManualClock clock;
    base::Thread::Options options;
    options.clock = &clock;
    base::Thread thread("StopTest");
    ASSERT_TRUE(thread.StartWithOptions(options));
    base::MessageLoop* loop = thread.message_loop();
    Counted* recorder = Counted::Create();

    // The first task keeps the thread busy while the others queue up behind it.
    loop->PostTask(base::NewRunnableFunction(&SleepFor, 50));
    loop->PostDelayedTask(base::NewRunnableMethod(recorder, &Counted::Record, 50), 50);
    loop->PostDelayedTask(base::NewRunnableMethod(recorder, &Counted::Record, 100), 100);
    for (int id = 0; id < 3; ++id)
        loop->PostTask(base::NewRunnableMethod(recorder, &Counted::Record, id));
    clock.AdvanceMilliseconds(60);
    // The id is read while the thread runs; it is needed after Stop to check that the thread has
    // ended.
    const DWORD id = thread.thread_id();

    thread.Stop();

    EXPECT_TRUE(ThreadHasEnded(id)) << "Stop returns only after the thread has ended";
    EXPECT_FALSE(thread.IsRunning());
    // Due at the stop (clock 60): the immediate ones (due at 0) and then the one due at 50.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 50}), recorder->calls());
    // Each task built by NewRunnableMethod holds a reference to recorder, so a count of 1 means no
    // task is left holding one.
    EXPECT_EQ(1, recorder->refs()) << "the dropped task released its object";
    recorder->Release();
}

TEST_F(ThreadTest, PostingToAStoppedThreadDeletesTheTask)
{
    base::Thread thread("Stopped");
    // Before Start, neither a loop nor a proxy exists.
    EXPECT_EQ(nullptr, thread.message_loop());
    EXPECT_EQ(nullptr, thread.message_loop_proxy().get());
    ASSERT_TRUE(thread.Start());
    base::MessageLoop* loop = thread.message_loop();
    base::scoped_refptr<base::MessageLoopProxy> proxy = thread.message_loop_proxy();
    thread.Stop();

    Counted* object = Counted::Create();
    EXPECT_FALSE(loop->PostTask(base::NewRunnableMethod(object, &Counted::Record, 1)));
    EXPECT_FALSE(loop->PostDelayedTask(base::NewRunnableMethod(object, &Counted::Record, 2), 10));
    EXPECT_FALSE(proxy->PostTask(base::NewRunnableMethod(object, &Counted::Record, 3)));
    EXPECT_FALSE(proxy->PostDelayedTask(base::NewRunnableMethod(object, &Counted::Record, 4), 10));
    // Each of the four rejected tasks held a reference when it was built; a count of 1 shows that
    // all four were deleted without running.
    EXPECT_EQ(1, object->refs());
    EXPECT_TRUE(object->calls().empty());
    object->Release();
}

TEST_F(ThreadTest, StopIsSafeRepeatedAndBeforeStartAndTheThreadCanStartAgain)
{
    base::Thread thread("Restart");
    // Stop before any Start must do nothing.
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());

    Counted* recorder = Counted::Create();
    // In each round a second Start fails, one task is posted and Stop is called twice. The
    // recorded 0 and 1 show that Stop runs an immediate task before ending, and that a restarted
    // thread runs tasks again.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(thread.Start());
        EXPECT_FALSE(thread.Start()) << "a running thread does not start twice";
        thread.message_loop()->PostTask(base::NewRunnableMethod(recorder, &Counted::Record, round));
        thread.Stop();
        thread.Stop();
    }
    EXPECT_EQ((std::vector<int>{0, 1}), recorder->calls());

    {
        // The thread is destroyed while running, with a task due in 60 s; its destructor must stop
        // the thread and delete that task.
        base::Thread destroyed_running("DestroyedRunning");
        ASSERT_TRUE(destroyed_running.Start());
        destroyed_running.message_loop()->PostDelayedTask(
            base::NewRunnableMethod(recorder, &Counted::Record, 9), 60000);
    }
    EXPECT_EQ(1, recorder->refs()) << "the destructor stops the thread and drops its tasks";
    recorder->Release();
}

TEST_F(ThreadTest, CurrentLoopAndProxyBelongToTheirThread)
{
    EXPECT_EQ(nullptr, base::MessageLoop::current());
    EXPECT_EQ(nullptr, base::MessageLoopProxy::current().get());

    base::Thread thread("Current");
    ASSERT_TRUE(thread.Start());
    // Filled on the worker thread and read here after Flush, whose signal comes from a later task
    // on the same loop. ui starts true and loop starts null, so a look that never ran fails the
    // checks.
    struct Seen
    {
        base::MessageLoop* loop = nullptr;
        bool proxy_is_loops = false;
        bool belongs = false;
        bool ui = true;
    } seen;
    // The lambda captures nothing, so it converts to a plain function pointer; the cast below
    // picks that conversion for NewRunnableFunction.
    auto look = [](Seen* out) {
        out->loop = base::MessageLoop::current();
        base::scoped_refptr<base::MessageLoopProxy> proxy = base::MessageLoopProxy::current();
        out->proxy_is_loops = proxy.get() == out->loop->message_loop_proxy().get();
        out->belongs = proxy->BelongsToCurrentThread();
        out->ui = base::MessageLoopForUI::IsCurrent();
    };
    thread.message_loop()->PostTask(
        base::NewRunnableFunction(static_cast<void (*)(Seen*)>(look), &seen));
    ASSERT_TRUE(Flush(thread.message_loop()));

    EXPECT_EQ(thread.message_loop(), seen.loop);
    EXPECT_TRUE(seen.proxy_is_loops);
    EXPECT_TRUE(seen.belongs);
    EXPECT_FALSE(seen.ui);
    EXPECT_FALSE(thread.message_loop_proxy()->BelongsToCurrentThread());
    thread.Stop();
}

TEST_F(ThreadTest, NameIsVisibleToDebuggers)
{
    // GetThreadDescription is looked up at run time, first in kernel32 and then in kernelbase; the
    // test is skipped when neither has it.
    typedef HRESULT(WINAPI * GetThreadDescriptionFunction)(HANDLE, PWSTR*);
    auto get_description = reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!get_description)
        get_description = reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "GetThreadDescription")));
    if (!get_description)
        GTEST_SKIP() << "this system keeps no thread names";

    base::Thread thread("UploadThread2");
    ASSERT_TRUE(thread.Start());
    HANDLE handle = OpenThreadById(thread.thread_id(), THREAD_QUERY_LIMITED_INFORMATION);
    ASSERT_NE(nullptr, handle);
    PWSTR description = nullptr;
    ASSERT_TRUE(SUCCEEDED(get_description(handle, &description)));
    EXPECT_STREQ(L"UploadThread2", description);
    // The description is allocated by the system and freed with LocalFree.
    LocalFree(description);
    CloseHandle(handle);
}

// Eight posters each post 300 tasks through one proxy, each to its own recorder. Every recorder
// must therefore see 0..299 in order; how the posters interleave is not checked.
TEST_F(ThreadTest, ProxyTakesTasksFromManyThreadsInEachPostersOrder)
{
    base::Thread thread("Consumer");
    ASSERT_TRUE(thread.Start());
    base::scoped_refptr<base::MessageLoopProxy> proxy = thread.message_loop_proxy();

    const int kPosters = 8;
    const int kTasksEach = 300;
    std::vector<Counted*> recorders;
    for (int p = 0; p < kPosters; ++p)
        recorders.push_back(Counted::Create());

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
    {
        posters.emplace_back([&, p] {
            for (int n = 0; n < kTasksEach; ++n)
                EXPECT_TRUE(proxy->PostTask(base::NewRunnableMethod(recorders[p], &Counted::Record, n)));
        });
    }
    // All posters are joined before Flush, so its task is queued after every poster's last task.
    for (std::thread& poster : posters)
        poster.join();
    ASSERT_TRUE(Flush(thread.message_loop()));

    std::vector<int> expected;
    for (int n = 0; n < kTasksEach; ++n)
        expected.push_back(n);
    for (Counted* recorder : recorders)
    {
        EXPECT_EQ(expected, recorder->calls());
        recorder->Release();
    }
    thread.Stop();
}

// Four threads start posting together once go is set, and Stop comes about 5 ms later while they
// are still posting. PostTask returning true must mean the task ran before the stop, and false
// that it was deleted. The accepted count must therefore equal the recorded calls, and refs must
// return to 1.
TEST_F(ThreadTest, TasksPostedWhileStoppingEitherRunOrAreDeleted)
{
    base::Thread thread("Racing");
    ASSERT_TRUE(thread.Start());
    base::scoped_refptr<base::MessageLoopProxy> proxy = thread.message_loop_proxy();
    Counted* recorder = Counted::Create();
    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};

    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
    {
        posters.emplace_back([&] {
            // Sleep(0) yields the processor while a poster spins for the start signal.
            while (!go)
                Sleep(0);
            for (int n = 0; n < 2000; ++n)
                if (proxy->PostTask(base::NewRunnableMethod(recorder, &Counted::Record, n)))
                    ++accepted;
        });
    }
    go = true;
    Sleep(5);
    thread.Stop();
    for (std::thread& poster : posters)
        poster.join();

    EXPECT_EQ(accepted.load(), static_cast<int>(recorder->calls().size()))
        << "every accepted task ran before the stop";
    EXPECT_EQ(1, recorder->refs());
    recorder->Release();
}

namespace {

// Counts each WM_APP message in the int whose address is stored in the window's GWLP_USERDATA.
LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_APP)
    {
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return 1;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void SendAfterPause(HWND window)
{
    // The pause gives the window's thread time to enter Stop before the send. SendMessageW to
    // another thread's window blocks until that thread handles the message.
    Sleep(100);
    SendMessageW(window, WM_APP, 0, 0);
}

}  // namespace

// The window belongs to the stopper thread, and the worker sends to it while the stopper is inside
// Stop. Unless Stop handles sent messages while it waits, each thread waits for the other.
TEST_F(ThreadTest, StopDoesNotDeadlockOnATaskThatSendsAMessageToTheStoppingThread)
{
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &CountingWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"base_test_CountingWindow";
    RegisterClassExW(&window_class);

    // The window's thread stops the worker; the test only watches, so a hang fails quickly.
    struct Outcome
    {
        int received = 0;
        HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    };
    // Kept on the heap so that a detached stopper never writes into a destroyed stack frame.
    auto* outcome = new Outcome();  // left behind if the stop hangs
    std::thread stopper([outcome] {
        HWND window = CreateWindowExW(0, L"base_test_CountingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&outcome->received));
        base::Thread thread("Sender");
        thread.Start();
        thread.message_loop()->PostTask(base::NewRunnableFunction(&SendAfterPause, window));
        thread.Stop();
        DestroyWindow(window);
        SetEvent(outcome->stopped);
    });

    // The stop is bounded at 10 s; on a hang the stopper is detached, since joining it would hang
    // the test too.
    if (WaitForSingleObject(outcome->stopped, 10000) != WAIT_OBJECT_0)
    {
        stopper.detach();
        FAIL() << "Stop waited for a thread that waited for it";
    }
    stopper.join();
    // One received message proves that the send was handled while Stop was waiting.
    EXPECT_EQ(1, outcome->received);
    CloseHandle(outcome->stopped);
    delete outcome;
}
