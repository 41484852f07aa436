// Processor load sampled over about a quarter of a second.
#pragma once

#include <vector>

// The low 32 bits of the idle, kernel and user times of one GetSystemTimes reading.
struct CpuTimesSample {
    unsigned long idle;
    unsigned long kernel;
    unsigned long user;
};

// The mean load in percent of the intervals between consecutive readings (kernel time includes
// idle time); intervals in which no time passed are left out. 0.01 when no interval counts.
double AverageCpuLoad(const std::vector<CpuTimesSample>& samples);

// Ten readings 30 ms apart; 0.01 when a reading fails.
double GetCpuUsage();
