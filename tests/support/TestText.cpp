/*
 * Converts between wide text and UTF-8 or the ANSI code page with two Win32 passes. The first pass
 * measures the output and the second fills a string of exactly that size. Empty or unconvertible
 * input gives an empty string, because a non-positive count skips the second call.
 */
#include "TestText.h"

#include <windows.h>

namespace {

std::string Narrow(UINT codePage, const std::wstring& text)
{
    const int count =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(count > 0 ? count : 0), '\0');
    if (count > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], count, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Utf8(const std::wstring& text) { return Narrow(CP_UTF8, text); }

std::string Ansi(const std::wstring& text) { return Narrow(CP_ACP, text); }

std::wstring Wide(const std::string& utf8)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], count);
    return out;
}
