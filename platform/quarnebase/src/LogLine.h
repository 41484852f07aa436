// The layout of one log line, shared by the appenders.
#pragma once

#include <string>

#include <windows.h>

namespace QuarneBase {

struct LogLineLayout {
    std::wstring timeFormat = L"%Y-%m-%d %H:%M:%S";
    int tagWidth = 0;   // width of the module column; 0 = as long as the module
    int alignMode = 2;  // 1 right, otherwise left
};

// "<time> [<thread>] [<level>] <module> <text>"; the module column appears only when a module is given.
std::wstring FormatLogLine(const LogLineLayout& layout, const SYSTEMTIME& time, ULONG threadId, ULONG level,
                           LPCWSTR module, LPCWSTR text);

// Supports %Y %y %m %d %H %M %S and %%; anything else is copied as written.
std::wstring FormatLogTime(const std::wstring& format, const SYSTEMTIME& time);

}  // namespace QuarneBase
