// A monotonic clock in microseconds. Message loops read time through it so that tests can
// control when delayed tasks fall due.
#pragma once

#include <cstdint>

namespace base {

class TickClock
{
public:
    virtual ~TickClock() = default;

    // Microseconds since an arbitrary start; never goes back. Callable from any thread.
    virtual int64_t NowMicroseconds() = 0;

    // The process-wide clock over the performance counter.
    static TickClock* GetDefault();
};

}  // namespace base
