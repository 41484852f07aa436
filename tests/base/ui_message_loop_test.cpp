// The UI loop: Win32 messages and posted tasks on one thread, the dispatcher, modal loops.
#include "test_support.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop_for_ui.h"
#include "base/message_loop_proxy.h"

namespace {

using base_test::BaseTest;
using base_test::Counted;

// A message-only window whose messages go to a function of the test.
class TestWindow
{
public:
    // The class is registered once per process through a static initializer. HWND_MESSAGE makes
    // the window message-only, and this is stored in GWLP_USERDATA for WindowProc.
    explicit TestWindow(std::function<void(UINT)> on_message) : on_message_(std::move(on_message))
    {
        static const ATOM registered = [] {
            WNDCLASSEXW window_class = {};
            window_class.cbSize = sizeof(window_class);
            window_class.lpfnWndProc = &TestWindow::WindowProc;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.lpszClassName = L"base_test_Window";
            return RegisterClassExW(&window_class);
        }();
        (void)registered;
        window_ = CreateWindowExW(0, L"base_test_Window", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TestWindow() { DestroyWindow(window_); }

    HWND hwnd() const { return window_; }

private:
    // Messages that arrive before GWLP_USERDATA is set find a null self and go to DefWindowProcW.
    // Only WM_APP..WM_APP+99 reach the callback, where they return 0.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message >= WM_APP && message < WM_APP + 100)
        {
            self->on_message_(message);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    std::function<void(UINT)> on_message_;
    HWND window_ = nullptr;
};

// Logs each application message it is handed and counts messages to windows of the class
// base_MessagePumpWindow, which the tests expect never to see. Returning false for stop_at ends
// Run without dispatching that message.
class RecordingDispatcher : public base::MessagePumpWin::Dispatcher
{
public:
    explicit RecordingDispatcher(std::vector<std::string>* log) : log_(log) {}

    bool Dispatch(const MSG& msg) override
    {
        wchar_t class_name[64] = {};
        // GetClassNameW returns 0 on failure, so the name is compared only when it was read.
        if (msg.hwnd && GetClassNameW(msg.hwnd, class_name, 64) &&
            std::wstring(class_name) == L"base_MessagePumpWindow")
            ++internal_messages_seen;
        if (msg.message >= WM_APP && msg.message < WM_APP + 100)
            log_->push_back("dispatcher " + std::to_string(msg.message - WM_APP));
        if (msg.message == stop_at)
            return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return true;
    }

    int internal_messages_seen = 0;
    UINT stop_at = 0;

private:
    std::vector<std::string>* log_;
};

// The message is posted after the entry is logged, so its dispatch always appears later in the
// log.
void AppendAndPost(std::vector<std::string>* log, std::string entry, HWND window, UINT message)
{
    log->push_back(entry);
    PostMessageW(window, message, 0, 0);
}

void AppendAndQuit(std::vector<std::string>* log, std::string entry)
{
    log->push_back(entry);
    // The quit message ends the current Run.
    PostQuitMessage(0);
}

}  // namespace

class UIMessageLoopTest : public BaseTest
{
};

// WM_APP+1 is posted before the task, and the task posts WM_APP+2, whose handler posts quit. The
// expected log has message 1 seen by the dispatcher and then the window, then the task, then
// message 2 in the same two steps.
TEST_F(UIMessageLoopTest, RunsTasksBetweenWindowMessagesThatTheDispatcherSeesFirst)
{
    base::MessageLoopForUI loop;
    EXPECT_EQ(&loop, base::MessageLoop::current());
    EXPECT_TRUE(base::MessageLoopForUI::IsCurrent());

    std::vector<std::string> log;
    TestWindow window([&](UINT message) {
        log.push_back("window " + std::to_string(message - WM_APP));
        if (message == WM_APP + 2)
            PostQuitMessage(0);
    });
    RecordingDispatcher dispatcher(&log);

    PostMessageW(window.hwnd(), WM_APP + 1, 0, 0);
    loop.PostTask(base::NewRunnableFunction(&AppendAndPost, &log, std::string("task"), window.hwnd(),
                                            static_cast<UINT>(WM_APP + 2)));
    loop.Run(&dispatcher);

    EXPECT_EQ((std::vector<std::string>{"dispatcher 1", "window 1", "task", "dispatcher 2", "window 2"}),
              log);
    EXPECT_EQ(0, dispatcher.internal_messages_seen) << "the loop's own wake-ups are not dispatched";
}

// The dispatcher ends Run at the thread message WM_APP+3 while a task due in 60 s is still queued.
// Leaving the scope destroys the loop, which must delete that task. The proxy outlives the loop,
// but posting through it then fails.
TEST_F(UIMessageLoopTest, DispatcherEndsTheLoopAndLeftTasksGoWithIt)
{
    Counted* object = Counted::Create();
    base::scoped_refptr<base::MessageLoopProxy> proxy;
    {
        base::MessageLoopForUI loop;
        proxy = loop.message_loop_proxy();
        std::vector<std::string> log;
        RecordingDispatcher dispatcher(&log);
        dispatcher.stop_at = WM_APP + 3;

        loop.PostDelayedTask(base::NewRunnableMethod(object, &Counted::Record, 1), 60000);
        // A thread message has no window, so the dispatcher's class-name check is skipped for it.
        PostThreadMessageW(GetCurrentThreadId(), WM_APP + 3, 0, 0);
        loop.Run(&dispatcher);

        EXPECT_EQ((std::vector<std::string>{"dispatcher 3"}), log);
        EXPECT_EQ(2, object->refs()) << "the delayed task waits in the loop";
    }
    EXPECT_EQ(1, object->refs()) << "destroying the loop deletes its tasks";
    EXPECT_FALSE(proxy->PostTask(base::NewRunnableMethod(object, &Counted::Record, 2)));
    EXPECT_FALSE(proxy->BelongsToCurrentThread());
    EXPECT_EQ(nullptr, base::MessageLoop::current());
    EXPECT_TRUE(object->calls().empty());
    object->Release();
}

namespace {

// Written only by tasks on the loop thread and read by the test after Run returns and the poster
// is joined.
struct WakeLog
{
    std::vector<std::string> entries;
    int64_t delayed_posted_at = 0;
    int64_t delayed_waited = 0;
};

void RunDelayed(WakeLog* log)
{
    log->delayed_waited = base_test::NowMicroseconds() - log->delayed_posted_at;
    AppendAndQuit(&log->entries, "delayed");
}

// Arrives through the proxy but runs on the loop thread, so current() is the UI loop; the delayed
// task is measured from here.
void RunFromAnotherThread(WakeLog* log)
{
    log->entries.push_back("from another thread");
    log->delayed_posted_at = base_test::NowMicroseconds();
    base::MessageLoop::current()->PostDelayedTask(base::NewRunnableFunction(&RunDelayed, log), 50);
}

}  // namespace

TEST_F(UIMessageLoopTest, ATaskFromAnotherThreadWakesTheIdleLoopAndDelaysAreKept)
{
    base::MessageLoopForUI loop;
    base::scoped_refptr<base::MessageLoopProxy> proxy = loop.message_loop_proxy();
    WakeLog log;
    // Only the watchdog is due otherwise: a loop that is not woken sleeps until it.
    loop.PostDelayedTask(base::NewRunnableFunction(&AppendAndQuit, &log.entries, std::string("watchdog")),
                         10000);
    std::thread poster([&] {
        Sleep(30);
        proxy->PostTask(base::NewRunnableFunction(&RunFromAnotherThread, &log));
    });
    loop.Run();
    poster.join();

    EXPECT_EQ((std::vector<std::string>{"from another thread", "delayed"}), log.entries);
    // At least 50 ms, i.e. 50000 µs, must separate the delayed task's posting and its run.
    EXPECT_GE(log.delayed_waited, 50 * 1000);
}

// The WM_APP+5 handler runs its own PeekMessage loop for up to 5 s. Two tasks must run inside it:
// one delayed 80 ms and posted from the handler, and one posted from another thread after 10 ms.
// Each task records whether state.modal was set when it ran.
TEST_F(UIMessageLoopTest, TasksRunInsideAModalLoopOfAWindowMessage)
{
    base::MessageLoopForUI loop;
    base::scoped_refptr<base::MessageLoopProxy> proxy = loop.message_loop_proxy();
    struct State
    {
        bool modal = false;
        bool delayed_ran_in_modal = false;
        bool posted_ran_in_modal = false;
        bool gave_up = false;
    } state;
    // Captureless, so it converts to the function pointer that NewRunnableFunction is given.
    auto mark = [](bool* flag, State* state) { *flag = state->modal; };
    void (*mark_function)(bool*, State*) = mark;

    std::thread poster;
    TestWindow window([&](UINT message) {
        if (message != WM_APP + 5)
            return;
        // Like a message box opened from a button: a loop of its own inside a window message.
        state.modal = true;
        base::MessageLoop::current()->PostDelayedTask(
            base::NewRunnableFunction(mark_function, &state.delayed_ran_in_modal, &state), 80);
        poster = std::thread([&] {
            Sleep(10);
            proxy->PostTask(base::NewRunnableFunction(mark_function, &state.posted_ran_in_modal, &state));
        });
        const DWORD give_up_at = GetTickCount() + 5000;
        MSG msg;
        while (!(state.delayed_ran_in_modal && state.posted_ran_in_modal))
        {
            // GetTickCount wraps after about 49.7 days; the signed difference still becomes
            // non-negative at the deadline across the wrap.
            if (static_cast<LONG>(GetTickCount() - give_up_at) >= 0)
            {
                state.gave_up = true;
                break;
            }
            // Waits up to 50 ms for any input. MWMO_INPUTAVAILABLE also returns for input that is
            // already queued but was seen by an earlier peek.
            MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        state.modal = false;
        PostQuitMessage(0);
    });

    PostMessageW(window.hwnd(), WM_APP + 5, 0, 0);
    loop.Run();
    poster.join();

    EXPECT_FALSE(state.gave_up);
    EXPECT_TRUE(state.posted_ran_in_modal);
    EXPECT_TRUE(state.delayed_ran_in_modal);
}

namespace {

void PumpMessagesFor(DWORD ms)
{
    // Dispatches every queued message until ms have passed, sleeping 1 ms between passes; the end
    // time is compared with the same wrap-safe signed difference.
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (static_cast<LONG>(GetTickCount() - end) < 0)
    {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
}

// Posts "second" and then pumps messages itself for 100 ms. The expected log has "second" only
// after "first ends", so a task's own message pumping must not run queued tasks. In a window
// message's modal loop, by contrast, tasks do run.
void TaskWithModalLoop(std::vector<std::string>* log)
{
    log->push_back("first begins");
    base::MessageLoop::current()->PostTask(
        base::NewRunnableFunction(&AppendAndQuit, log, std::string("second")));
    PumpMessagesFor(100);
    log->push_back("first ends");
}

}  // namespace

TEST_F(UIMessageLoopTest, NoTaskRunsInsideAnotherTasksModalLoop)
{
    base::MessageLoopForUI loop;
    std::vector<std::string> log;
    loop.PostTask(base::NewRunnableFunction(&TaskWithModalLoop, &log));
    // The watchdog quits the loop if "second" never runs.
    loop.PostDelayedTask(base::NewRunnableFunction(&AppendAndQuit, &log, std::string("watchdog")), 10000);
    loop.Run();

    EXPECT_EQ((std::vector<std::string>{"first begins", "first ends", "second"}), log);
}
