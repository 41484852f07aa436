// The library's printf-style log line over the base library's log.
#pragma once

#include <windows.h>

// Levels: 32 routine progress, 64 errors and most other events, 16 JSON parse failures.
// Microsoft's wide printf rules: %s takes wide text, %hs narrow text in the ANSI code page.
void XLog(ULONG level, const wchar_t* format, ...);
