// printf-style formatting of log text.
#pragma once

#include <stdarg.h>

#include <string>

#include <windows.h>

namespace QuarneBase {

// Formats a wide format by Microsoft's rules (%s wide, %hs and %S narrow). Each conversion is
// handed to the C run-time on its own; narrow strings are converted from the ANSI code page here,
// because the run-time would read their bytes as Latin-1. %n writes nothing.
std::wstring FormatLogText(LPCWSTR format, va_list arguments);

}  // namespace QuarneBase
