// Small text helpers shared by the kit and by custom controls: conversions between UTF-8 (the
// layout documents) and UTF-16 (windows), and the parsers for attribute values.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace soui {

std::wstring Utf8ToWide(const std::string& text);
std::wstring Utf8ToWide(const char* text);
std::string WideToUtf8(const std::wstring& text);

std::wstring TrimText(const std::wstring& text);
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);

// "1", "true", "yes" and any non-zero number are true; "0", "false", "no" and "" are false.
bool ParseBool(const std::wstring& value);
// Decimal, or hexadecimal with a 0x prefix; text that is no number gives the fallback.
int ParseInt(const std::wstring& value, int fallback = 0);
// "#RRGGBB" or "#RRGGBBAA" into an ARGB value; false for anything else.
bool ParseColor(const std::wstring& value, DWORD* argb);
// "n" (all four sides), "x,y" (left/right, top/bottom) or "l,t,r,b".
bool ParseMargins(const std::wstring& value, RECT* margins);
// "w,h".
bool ParseSize(const std::wstring& value, SIZE* size);

}  // namespace soui
