/*
 * Converts text between UTF-16 and a narrow code page with two Win32 calls each time: the first
 * asks for the output length, and the second fills a buffer of exactly that length. The public
 * wrappers only choose the code page, and Utf8ToAnsi passes through UTF-16 into the ANSI code
 * page.
 */
#include "TextEncoding.h"

namespace {

std::wstring ToWide(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    // The input length is passed explicitly, so no terminator is counted and embedded nulls are
    // converted too; a zero answer means failure and gives empty text.
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, &wide[0], size);
    return wide;
}

std::string ToNarrow(UINT codePage, const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return ToNarrow(CP_UTF8, text); }
std::wstring AnsiToWide(const std::string& text, UINT codePage) { return ToWide(codePage, text); }
std::string WideToAnsi(const std::wstring& text, UINT codePage) { return ToNarrow(codePage, text); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }
