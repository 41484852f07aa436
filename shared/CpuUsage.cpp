/*
 * Estimates processor load from ten GetSystemTimes readings 30 ms apart, averaging the busy share
 * of each interval. Only the low 32 bits of each time are kept, which the unsigned differences in
 * AverageCpuLoad make up for.
 */
#include "CpuUsage.h"

#include <windows.h>

#include <cstdlib>

namespace {

const int kReadings = 10;
const DWORD kReadingPauseMs = 30;
const double kNoLoad = 0.01;

bool ReadSystemTimes(CpuTimesSample& sample)
{
    FILETIME idle = {};
    FILETIME kernel = {};
    FILETIME user = {};
    if (!GetSystemTimes(&idle, &kernel, &user))
        return false;
    sample.idle = idle.dwLowDateTime;
    sample.kernel = kernel.dwLowDateTime;
    sample.user = user.dwLowDateTime;
    return true;
}

}  // namespace

double AverageCpuLoad(const std::vector<CpuTimesSample>& samples)
{
    long long sum = 0;
    int intervals = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // Unsigned 32-bit differences stay right across a wrap of the low parts.
        DWORD idle = static_cast<DWORD>(samples[i].idle - samples[i - 1].idle);
        DWORD kernel = static_cast<DWORD>(samples[i].kernel - samples[i - 1].kernel);
        DWORD user = static_cast<DWORD>(samples[i].user - samples[i - 1].user);
        long long total = static_cast<long long>(kernel) + user;
        if (total == 0)
            continue;
        // Kernel time includes idle, so busy share is (kernel + user − idle) / (kernel + user):
        // kernel 100, user 20, idle 60 gives 60 × 100 / 120 = 50, truncated to a whole percent.
        sum += std::llabs((total - idle) * 100 / total);
        ++intervals;
    }
    if (intervals == 0)
        return kNoLoad;
    // The 0.01 joins the sum before the division, so four intervals of 50 give 50.0025.
    return (kNoLoad + static_cast<double>(sum)) / intervals;
}

double GetCpuUsage()
{
    std::vector<CpuTimesSample> samples(kReadings);
    for (int i = 0; i < kReadings; ++i) {
        if (i > 0)
            Sleep(kReadingPauseMs);
        if (!ReadSystemTimes(samples[i]))
            return kNoLoad;
    }
    return AverageCpuLoad(samples);
}
