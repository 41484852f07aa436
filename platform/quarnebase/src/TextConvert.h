// Conversions between wide text and narrow code pages, and the allocation of handed-out strings.
#pragma once

#include <string>

#include <windows.h>
#include <oleauto.h>

namespace QuarneBase {

// Strict conversions: false when the input holds bytes or characters that do not convert exactly.
bool WideToUtf8(const wchar_t* text, size_t length, std::string& utf8);
bool WideToAnsi(const wchar_t* text, size_t length, std::string& ansi);
bool NarrowToWide(UINT codePage, const char* text, size_t length, std::wstring& wide);

// Lenient UTF-8 for log files: unpaired surrogates become U+FFFD.
std::string WideToUtf8Lenient(const std::wstring& text);

// Lenient narrow-to-wide for log arguments: invalid bytes become a replacement character.
std::wstring NarrowToWideLenient(UINT codePage, const char* text, size_t length);

HRESULT AllocateBstr(const std::wstring& text, BSTR* out);
// A CoTaskMemAlloc copy of the text with its terminator.
HRESULT AllocateNarrow(const std::string& text, char** out);

}  // namespace QuarneBase
