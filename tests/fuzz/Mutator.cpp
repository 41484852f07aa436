/*
 * Reads the run's seed and case-count factor from the environment, and supplies CaseClock with the
 * processor time the calling thread has used.
 */
#include "Mutator.h"

#include <windows.h>

#include <cstdlib>

unsigned FuzzSeed(unsigned fixed)
{
    const char* text = getenv("FUZZ_SEED");
    // An unset or empty FUZZ_SEED keeps the fixed seed; text that is not a number gives seed 0.
    return text && *text ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fixed;
}

int FuzzCount(int count)
{
    const char* text = getenv("FUZZ_SCALE");
    const int scale = text && *text ? atoi(text) : 1;
    // A zero, negative or non-numeric FUZZ_SCALE counts as 1, so 800 cases stay 800.
    return count * (scale > 0 ? scale : 1);
}

unsigned long long CaseClock::ThreadMilliseconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // FILETIME counts 100-nanosecond units, so kernel plus user time divided by 10000 is
    // milliseconds; a failed query gives 0.
    return (ticks(kernel) + ticks(user)) / 10000;
}
