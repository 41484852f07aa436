// Timers tick on the thread that set them, stop when killed and never reach a cleared owner.
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "TestSupport.h"

using namespace QuarneBase;

namespace {

class TimerTest : public QuarneBaseTest {};

// Runs the calling thread's message loop until the condition holds or the time is up.
bool PumpUntil(DWORD milliseconds, const std::function<bool()>& done)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps the elapsed time right even if the tick count wraps past
        // zero.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds)
            return false;
        const DWORD left = milliseconds - elapsed;
        // Waits no more than 10 ms, or the time left, and wakes at once on a message, so the
        // condition is checked often.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
        MSG message;
        // Drains the whole queue on every pass so message-driven work on this thread, such as tick
        // delivery, runs here.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

void PumpFor(DWORD milliseconds)
{
    // The condition never holds, so this always pumps for the full time.
    PumpUntil(milliseconds, [] { return false; });
}

struct Tick {
    ULONG id;
    ULONG_PTR userData;
    DWORD threadId;
};

class TickRecorder {
public:
    // Records the calling thread to show where ticks arrive; count is atomic for polling, while
    // ticks is read only after the worker is joined.
    HRESULT OnTick(ULONG id, ULONG_PTR userData, ULONG)
    {
        ticks.push_back(Tick{id, userData, GetCurrentThreadId()});
        ++count;
        return S_OK;
    }
    std::vector<Tick> ticks;
    std::atomic<int> count{0};
};

// A sink that shows how many references the library holds.
class CountingSink : public ICallbackTimer {
public:
    // Refuses every interface; AddRef and Release only count and never delete, since the sink
    // lives on the stack.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE OnTimer(ULONG, ULONG_PTR, ULONG) override
    {
        ++ticks;
        return S_OK;
    }
    // Starts at 1 for the test's own reference, so 2 means the library holds exactly one more.
    std::atomic<ULONG> references{1};
    std::atomic<int> ticks{0};
};

TEST_F(TimerTest, TicksArriveOnTheSettingThreadUntilKilled)
{
    std::vector<Tick> ticks;
    ULONG timerId = 0;
    DWORD workerId = 0;
    // -1 marks a worker that never reached the kill.
    int afterKill = -1;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        TickRecorder recorder;
        CCallbackTimerPtr<TickRecorder> timer(&recorder, &TickRecorder::OnTick);
        // 20 ms, repeating (TRUE), with user data 77 that every tick must carry back.
        ASSERT_EQ(S_OK, SetTimer(20, TRUE, timer.Get(), 77, &timerId));
        EXPECT_TRUE(PumpUntil(5000, [&] { return recorder.count >= 3; }));
        EXPECT_EQ(S_OK, KillTimer(timerId));
        const int atKill = recorder.count;
        PumpFor(200);
        afterKill = recorder.count - atKill;
        // Copied inside the worker because the recorder is destroyed when the lambda returns.
        ticks = recorder.ticks;
    });
    // This thread pumps too: a tick of the worker's timer must not come here.
    PumpFor(100);
    worker.join();

    ASSERT_GE(ticks.size(), 3u);
    for (const Tick& tick : ticks) {
        EXPECT_EQ(workerId, tick.threadId);
        EXPECT_EQ(timerId, tick.id);
        EXPECT_EQ(77u, tick.userData);
    }
    EXPECT_EQ(0, afterKill);
}

TEST_F(TimerTest, OneShotTimerTicksOnce)
{
    TickRecorder recorder;
    CCallbackTimerPtr<TickRecorder> timer(&recorder, &TickRecorder::OnTick);
    ULONG timerId = 0;
    ASSERT_EQ(S_OK, SetTimer(10, FALSE, timer.Get(), 0, &timerId));
    EXPECT_TRUE(PumpUntil(5000, [&] { return recorder.count == 1; }));
    PumpFor(150);
    EXPECT_EQ(1, recorder.count);
    // KillTimer answers S_FALSE for a timer that is no longer running; an unknown id gets the same
    // answer in Refusals.
    EXPECT_EQ(S_FALSE, KillTimer(timerId)) << "a one-shot timer has ended by itself";
}

TEST_F(TimerTest, KillFromAnotherThreadStopsTicksAndReleasesTheSink)
{
    CountingSink sink;
    std::atomic<bool> stop{false};
    std::atomic<ULONG> timerId{0};
    std::thread worker([&] {
        ULONG id = 0;
        ASSERT_EQ(S_OK, SetTimer(10, TRUE, &sink, 0, &id));
        timerId = id;
        PumpUntil(10000, [&] { return stop.load(); });
    });
    const DWORD start = GetTickCount();
    // This thread only sleeps and never pumps, so every counted tick was delivered on the worker.
    while (sink.ticks < 2 && GetTickCount() - start < 5000)
        Sleep(5);
    ASSERT_GE(sink.ticks, 2);
    EXPECT_EQ(2u, sink.references) << "the library holds the sink while the timer runs";

    EXPECT_EQ(S_OK, KillTimer(timerId));
    const int atKill = sink.ticks;
    Sleep(200);
    // The worker keeps pumping through the 200 ms wait, so a tick that still arrived after the
    // kill would be counted.
    stop = true;
    worker.join();
    EXPECT_LE(sink.ticks - atKill, 1) << "at most a tick already under way when the timer was killed";
    // Back to the test's own single reference: KillTimer, called from a thread other than the
    // setter, released the sink.
    EXPECT_EQ(1u, sink.references);
}

TEST_F(TimerTest, ClearedOwnerIsNeverCalled)
{
    TickRecorder recorder;
    CCallbackTimerPtr<TickRecorder> timer(&recorder, &TickRecorder::OnTick);
    ULONG timerId = 0;
    ASSERT_EQ(S_OK, SetTimer(10, TRUE, timer.Get(), 0, &timerId));
    ASSERT_TRUE(PumpUntil(5000, [&] { return recorder.count >= 1; }));

    // The owner is going away while the timer still runs: the holder clears it first.
    timer.Reset();
    const int before = recorder.count;
    PumpFor(100);
    EXPECT_EQ(before, recorder.count);
    EXPECT_EQ(S_OK, KillTimer(timerId));
}

TEST_F(TimerTest, Refusals)
{
    ULONG timerId = 5;
    EXPECT_EQ(E_INVALIDARG, SetTimer(10, TRUE, nullptr, 0, &timerId));
    // A refused SetTimer leaves the caller's id unchanged.
    EXPECT_EQ(5u, timerId);
    EXPECT_EQ(S_FALSE, KillTimer(0x7fffffff));

    // A holder with no owner still answers as a timer sink; OnTimer returns S_FALSE and calls
    // nothing.
    CCallbackTimerPtr<TickRecorder> timer(nullptr);
    Ref<IUnknown> unknown;
    EXPECT_EQ(S_OK, timer->QueryInterface(IID_ICallbackTimer, unknown.OutVoid()));
    EXPECT_EQ(S_FALSE, timer->OnTimer(1, 0, 0)) << "no owner, nothing called";
}

}  // namespace
