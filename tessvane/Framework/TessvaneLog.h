// The label client's log set-up: the log controller with its memory, "ulog" and "file"
// appenders, and the clean-up of expired log folders.
#pragma once

#include <windows.h>

#include <time.h>

// programFolder ends with a backslash. Failing steps are reported and skipped.
HRESULT InitLog(const wchar_t* programFolder);

// In logFolder, every sub-folder named by a date (yyyymmdd, no leading zero) on or before the
// day seven days ago loses its "XLog_Tessvaning*.log" files and, when it had any, is removed
// (which fails quietly while other files remain). logFolder ends with a backslash. E_FAIL when the
// folder lists nothing.
HRESULT DeleteExpiredLogs(const wchar_t* logFolder);
// The same at a given time.
HRESULT DeleteExpiredLogs(const wchar_t* logFolder, time_t now);
