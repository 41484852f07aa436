// Small text functions that the library's workers share.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

// UTF-8 to the ANSI code page through UTF-16. False for NULL, for bytes that are not UTF-8 and
// when memory runs out; ansi is then left as it was.
bool Utf8ToAnsi(const char* utf8, std::string& ansi);

// An optional leading "-", then decimal digits up to the first other character. Nothing is
// skipped before them; an overflow wraps around. NULL gives 0.
LONGLONG StringToInt64(const char* text);

// The text after the last "\", or, only when the path has none, after the last "/". False, with
// name untouched, when the path has neither.
bool GetFileNameFromPath(const std::string& path, std::string& name);

// Replaces every occurrence of from, searching on after each inserted to. An empty from changes
// nothing.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

std::string IntToString(int value);

// UTF-8 text as a BSTR the caller frees; NULL gives an empty string. Bytes that are not UTF-8
// become U+FFFD. NULL only when memory runs out.
BSTR Utf8ToBstr(const char* utf8);

// Wide text as UTF-8; NULL gives "".
std::string WideToUtf8(const wchar_t* text);
