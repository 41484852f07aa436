// Conversions between UTF-16 and the narrow encodings the programs meet: UTF-8 (the platform's
// text, the account store) and the ANSI code page (paths and settings keys for the narrow APIs).
#pragma once

#include <windows.h>

#include <string>

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text, UINT codePage = CP_ACP);
std::string WideToAnsi(const std::wstring& text, UINT codePage = CP_ACP);
std::string Utf8ToAnsi(const std::string& text);
