// The log of a program: the log controller over debugset.ini in the program folder, with its
// memory appender, the "ulog" file appender in the program's logs folder and the "file" appender
// of the debug-info folder (off unless debugset.ini turns it on).
#pragma once

#include <windows.h>

#include <string>

// programFolder ends with a backslash; logFileStem begins each log file's name (the rest is
// "${T}_${PID}.log"). A failing step is reported under assertSource; without the controller or an
// appender object the steps after it are skipped.
HRESULT StartProgramLog(const std::wstring& programFolder, const wchar_t* logFileStem, const wchar_t* assertSource);
