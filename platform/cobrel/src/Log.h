// The library's log lines, through the base library's log.
#pragma once

#include <windows.h>

namespace Cobrel {

// Wide printf rules: %s wide text, %hs narrow text.
void Log(ULONG level, LPCWSTR format, ...);

constexpr ULONG kLogProgress = 32;
constexpr ULONG kLogError = 64;

}  // namespace Cobrel
