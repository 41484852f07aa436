// The programs' printf-style log line over the base library's log.
#pragma once

#include <windows.h>

// Levels: 64 errors and most events, 32 routine progress, 16 JSON parse failures.
// Microsoft's wide printf rules apply: %s takes wide text, %hs narrow text in the ANSI code page.
void XLog(ULONG level, const wchar_t* format, ...);
