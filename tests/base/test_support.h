// Shared helpers of the base tests: a counted object that knows how many of its kind are alive,
// a clock the test moves by hand, and ways to wait for a loop.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/lock.h"
#include "base/message_loop.h"
#include "base/task.h"
#include "base/tick_clock.h"

namespace base_test {

// A COM-style object: AddRef and Release with the Windows calling convention, and a count of
// live instances so that every test can prove it released what its tasks held.
class Counted
{
public:
    static Counted* Create() { return new Counted(); }  // one reference, the caller's
    static int Live() { return live_.load(); }

    ULONG STDMETHODCALLTYPE AddRef() { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release()
    {
        const ULONG refs = InterlockedDecrement(&refs_);
        if (refs == 0)
            delete this;
        return refs;
    }
    LONG refs() { return InterlockedCompareExchange(&refs_, 0, 0); }

    HRESULT STDMETHODCALLTYPE Record(int value)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back(value);
        return S_OK;
    }
    std::vector<int> calls()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }

private:
    Counted() { ++live_; }
    ~Counted() { --live_; }

    static inline std::atomic<int> live_{0};
    LONG refs_ = 1;
    std::mutex mutex_;
    std::vector<int> calls_;
};

// Every test ends with as many Counted objects alive as it began with (none, unless an earlier
// test leaked).
class BaseTest : public ::testing::Test
{
protected:
    void SetUp() override { live_at_start_ = Counted::Live(); }
    void TearDown() override { EXPECT_EQ(live_at_start_, Counted::Live()) << "a task leaked its object"; }

private:
    int live_at_start_ = 0;
};

class ManualClock : public base::TickClock
{
public:
    int64_t NowMicroseconds() override { return now_us_.load(); }
    void AdvanceMilliseconds(int64_t ms) { now_us_ += ms * 1000; }

private:
    std::atomic<int64_t> now_us_{0};
};

inline void SetEventForTask(HANDLE event)
{
    SetEvent(event);
}

// Posts a task that signals, and waits for it: every task due before it has then run.
inline bool Flush(base::MessageLoop* loop, DWORD timeout_ms = 10000)
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    loop->PostTask(base::NewRunnableFunction(&SetEventForTask, done));
    const bool flushed = WaitForSingleObject(done, timeout_ms) == WAIT_OBJECT_0;
    if (flushed)
        CloseHandle(done);  // else the task may still signal it later
    return flushed;
}

inline int64_t NowMicroseconds()
{
    return base::TickClock::GetDefault()->NowMicroseconds();
}

}  // namespace base_test
