// A hidden window with a message map, run on its own thread as the programs run theirs.
#include <gtest/gtest.h>

#include <atl/atl.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// These private messages lie above WM_APP, so they cannot clash with system messages.
const UINT kPing = WM_APP + 1;
const UINT kStopTimer = WM_APP + 2;
const UINT kClose = WM_APP + 3;
// OnTimer ignores any timer id other than this one.
const UINT_PTR kTimerId = 2341;

// Polls until the condition holds or five seconds pass.
template <class Condition>
bool WaitFor(Condition condition)
{
    // Sleeping 5 ms between checks keeps the poll from spinning. Reaching the deadline returns
    // false for the caller's assert.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

class CTestWindow : public CWindowImpl<CTestWindow> {
public:
    // Handlers run on the window's thread. Every field they write is atomic because the test
    // thread reads it.
    BEGIN_MSG_MAP(CTestWindow)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(kPing, OnPing)
        MESSAGE_HANDLER(kStopTimer, OnStopTimer)
        MESSAGE_HANDLER(kClose, OnClose)
        MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        sawCreate = true;
        // Leaving handled as FALSE passes WM_CREATE on to the default procedure, so creation goes
        // ahead normally.
        handled = FALSE;
        return 0;
    }
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&)
    {
        if (id == kTimerId) {
            tickThread = GetCurrentThreadId();
            ++ticks;
        }
        return 0;
    }
    LRESULT OnPing(UINT, WPARAM value, LPARAM, BOOL&)
    {
        pingThread = GetCurrentThreadId();
        pingSum += static_cast<int>(value);
        ++pings;
        // This return value is what SendMessage reports to its caller.
        return 1;
    }
    LRESULT OnStopTimer(UINT, WPARAM, LPARAM, BOOL&)
    {
        KillTimer(kTimerId);
        timerStopped = true;
        return 0;
    }
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&)
    {
        // Destroying the window inside the handler runs WM_DESTROY and then OnFinalMessage on this
        // same thread.
        DestroyWindow();
        return 0;
    }
    // Observes the text and lets the default procedure store it.
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        ++setTexts;
        handled = FALSE;
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        KillTimer(kTimerId);
        // The quit message ends the thread's GetMessage loop, which lets the test join the thread.
        PostQuitMessage(0);
        handled = FALSE;
        return 0;
    }
    void OnFinalMessage(HWND window) override
    {
        // Runs once after the window is gone and receives the handle it had. The test expects
        // m_hWnd to be null by then.
        finalWindow = window;
        ++finalMessages;
    }

    std::atomic<bool> sawCreate{false}, timerStopped{false};
    std::atomic<int> ticks{0}, pings{0}, pingSum{0}, setTexts{0}, finalMessages{0};
    std::atomic<DWORD> tickThread{0}, pingThread{0};
    std::atomic<HWND> finalWindow{nullptr};
};

TEST(CWindowImplTest, HiddenWindowGetsPostedMessagesAndTimerTicksOnItsThread)
{
    CTestWindow window;
    std::atomic<HWND> handle{nullptr};
    std::atomic<DWORD> windowThread{0};
    std::atomic<bool> ready{false};

    std::thread thread([&] {
        windowThread = GetCurrentThreadId();
        // The window is created on this thread, so all its messages, timer ticks included, are
        // queued to this thread's loop.
        HWND created = window.Create(nullptr, nullptr, nullptr, WS_OVERLAPPEDWINDOW);
        if (created)
            window.SetTimer(kTimerId, 20);
        handle = created;
        // ready is set after handle, so the test reads a settled handle once it sees ready.
        ready = true;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return ready.load(); }));
    const HWND hwnd = handle;
    if (!hwnd) {
        thread.join();
        FAIL() << "window not created";
    }

    EXPECT_EQ(hwnd, window.m_hWnd);
    EXPECT_TRUE(window.sawCreate);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS), GetClassLongPtrW(hwnd, GCL_STYLE));
    EXPECT_EQ(static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW),
              GetWindowLongPtrW(hwnd, GWL_STYLE) & static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    wchar_t className[64] = {};
    EXPECT_GT(GetClassNameW(hwnd, className, 64), 0);

    for (int value : {1, 2, 3})
        EXPECT_TRUE(window.PostMessage(kPing, value));
    // Posted messages arrive in order on the window thread, so the sum is 1 + 2 + 3 = 6.
    EXPECT_TRUE(WaitFor([&] { return window.pings == 3; }));
    EXPECT_EQ(6, window.pingSum);
    EXPECT_EQ(windowThread.load(), window.pingThread.load());
    // A cross-thread SendMessage waits until the window thread, idle in GetMessage, handles it and
    // returns the handler's 1.
    EXPECT_EQ(1, window.SendMessage(kPing, 4)) << "a handled message answers with the handler's result";

    // An unhandled message and one whose handler passes it on reach the default procedure.
    EXPECT_TRUE(SetWindowTextW(hwnd, L"阅卷"));
    wchar_t text[16] = {};
    GetWindowTextW(hwnd, text, 16);
    EXPECT_STREQ(L"阅卷", text);
    // OnSetText counted the message once and, by leaving it unhandled, let the default procedure
    // store the text that was read back above.
    EXPECT_EQ(1, window.setTexts);

    EXPECT_TRUE(WaitFor([&] { return window.ticks >= 3; }));
    EXPECT_EQ(windowThread.load(), window.tickThread.load());

    window.PostMessage(kStopTimer);
    ASSERT_TRUE(WaitFor([&] { return window.timerStopped.load(); }));
    const int ticksAtStop = window.ticks;
    // 150 ms spans about seven 20 ms periods, ample time for a stray tick to show.
    Sleep(150);
    EXPECT_EQ(ticksAtStop, window.ticks) << "ticks after KillTimer";

    window.PostMessage(kClose);
    // kClose destroys the window and OnDestroy posts the quit message, so the loop ends and the
    // join returns.
    thread.join();
    EXPECT_EQ(nullptr, window.m_hWnd);
    EXPECT_EQ(1, window.finalMessages);
    EXPECT_EQ(hwnd, window.finalWindow.load());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, kPing, 0, 0));
    // The total is three posted pings plus the one sent.
    EXPECT_EQ(3 + 1, window.pings);
}

TEST(CWindowImplTest, ObjectDestroyedFirstTakesItsWindowAlong)
{
    // In each pass the object dies while its window still exists. In the second pass the object's
    // handle is cleared first.
    for (bool handleForgotten : {false, true}) {
        HWND hwnd = nullptr;
        {
            CTestWindow window;
            hwnd = window.Create(nullptr, nullptr, nullptr, WS_OVERLAPPEDWINDOW);
            ASSERT_NE(nullptr, hwnd);
            if (handleForgotten)
                window.m_hWnd = nullptr;
            // A second Create is refused even after m_hWnd was cleared.
            EXPECT_EQ(nullptr, window.Create(nullptr)) << "one window per object";
        }
        // The window is gone in both passes, so destruction does not rely on m_hWnd alone.
        EXPECT_FALSE(IsWindow(hwnd)) << handleForgotten;
    }

    // The class stays usable for the next object.
    CTestWindow next;
    RECT rect = {10, 20, 410, 320};
    // This window lives on the test thread itself.
    ASSERT_NE(nullptr, next.Create(nullptr, &rect, L"标题", WS_OVERLAPPEDWINDOW));
    RECT placed = {};
    GetWindowRect(next.m_hWnd, &placed);
    EXPECT_EQ(10, placed.left);
    EXPECT_EQ(20, placed.top);
    // The rect's right - left and bottom - top give 410 - 10 = 400 and 320 - 20 = 300.
    EXPECT_EQ(400, placed.right - placed.left);
    EXPECT_EQ(300, placed.bottom - placed.top);
    EXPECT_TRUE(next.DestroyWindow());
    EXPECT_EQ(nullptr, next.m_hWnd);
    EXPECT_EQ(1, next.finalMessages);
    MSG message;
    // Drains this thread's queue, including the quit message OnDestroy posted, so nothing lingers
    // for later tests on this thread.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

}  // namespace
