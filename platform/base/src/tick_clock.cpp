/*
 * Supplies one process-wide TickClock that converts Windows performance-counter ticks to
 * microseconds; the counter frequency is read once, when the function-local static clock is first
 * built by GetDefault.
 */
#include "base/tick_clock.h"

#include <windows.h>

namespace base {
namespace {

class PerformanceCounterClock : public TickClock
{
public:
    PerformanceCounterClock()
    {
        LARGE_INTEGER frequency = {};
        QueryPerformanceFrequency(&frequency);
        // A failed query leaves the frequency at zero, and NowMicroseconds would then divide by
        // zero, so it falls back to 1.
        frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    }

    int64_t NowMicroseconds() override
    {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        // Split the division so that the multiplication cannot overflow on a long uptime.
        const int64_t seconds = counter.QuadPart / frequency_;
        const int64_t rest = counter.QuadPart % frequency_;
        // For example, at frequency 10,000,000 and counter 25,000,000: 2 seconds give 2,000,000,
        // and a remainder of 5,000,000 gives 500,000, for 2,500,000 in all.
        return seconds * 1000000 + rest * 1000000 / frequency_;
    }

private:
    int64_t frequency_;
};

}  // namespace

TickClock* TickClock::GetDefault()
{
    static PerformanceCounterClock clock;
    return &clock;
}

}  // namespace base
