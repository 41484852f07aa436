// Small queries of the machine: processors, free disk space, drive bus, tick counters.
#pragma once

#include <string>

// The number of processors, at least 1.
int GetProcessorCount();
// Bytes free to the caller on the volume of the folder; 0 on failure.
unsigned long long GetFreeDiskSpace(const std::string& folder);
// True when the drive (for example "E:") sits on a USB bus.
bool IsUsbDrive(const std::string& drive);
// second - first for two 32-bit tick counts, as a signed 64-bit value.
long long TickDifference(unsigned long first, unsigned long second);
