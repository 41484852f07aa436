// The program's log set-up: the log controller with its three appenders, and the expiry of old
// log files.
#pragma once

#include <windows.h>

#include <string>

// programFolder ends with a backslash.
HRESULT InitLog(const std::wstring& programFolder);
// Deletes every "*.log" file directly in the folder that was last written more than seven whole
// days ago. logFolder ends with a backslash.
HRESULT DeleteExpiredLogs(const std::wstring& logFolder);
// Same, against a given current time (a FILETIME value).
HRESULT DeleteExpiredLogs(const std::wstring& logFolder, ULONGLONG now);
