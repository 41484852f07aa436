/*
 * Converts text between UTF-8, the ANSI code page, UTF-16 and BSTR, and parses and edits small
 * strings. Widen and Narrow do the two-pass Win32 conversion: ask for the output length, size the
 * buffer, then convert into it. The public converters chain these, with UTF-16 always in the
 * middle.
 */
#include "StringHelper.h"

#include <string.h>

#include <new>

namespace {

std::wstring Widen(UINT codePage, DWORD flags, const char* text, bool* ok)
{
    *ok = false;
    const int length = static_cast<int>(strlen(text));
    // An empty input succeeds with an empty result, since MultiByteToWideChar fails when given a
    // length of zero.
    if (length == 0) {
        *ok = true;
        return std::wstring();
    }
    const int count = MultiByteToWideChar(codePage, flags, text, length, nullptr, 0);
    // With MB_ERR_INVALID_CHARS, bytes that are not UTF-8 give a count of zero here, so ok stays
    // false.
    if (count <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(codePage, flags, text, length, &wide[0], count);
    *ok = true;
    return wide;
}

std::string Narrow(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int length = static_cast<int>(wide.size());
    const int count = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, &narrow[0], count, nullptr, nullptr);
    return narrow;
}

}  // namespace

bool Utf8ToAnsi(const char* utf8, std::string& ansi)
{
    if (!utf8)
        return false;
    try {
        bool ok = false;
        const std::wstring wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, &ok);
        if (!ok)
            return false;
        // ansi is assigned only after Widen succeeds, so on failure the caller's string keeps its
        // old value.
        ansi = Narrow(CP_ACP, wide);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

LONGLONG StringToInt64(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    // Unsigned arithmetic wraps on overflow instead of being undefined.
    ULONGLONG value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<ULONGLONG>(*text - '0');
    // Negation also wraps: "-5" gives 5, then 2^64-5, which casts to -5. "-9223372036854775808"
    // gives 2^63, which negates to itself and casts to the lowest LONGLONG.
    if (negative)
        value = 0 - value;
    return static_cast<LONGLONG>(value);
}

bool GetFileNameFromPath(const std::string& path, std::string& name)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos)
        separator = path.rfind('/');
    if (separator == std::string::npos)
        return false;
    name = path.substr(separator + 1);
    return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aa" gives "aaaa"
    // and ends, instead of matching its own output forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string IntToString(int value)
{
    return std::to_string(value);
}

BSTR Utf8ToBstr(const char* utf8)
{
    if (!utf8 || !*utf8)
        return SysAllocString(L"");
    const int length = static_cast<int>(strlen(utf8));
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0);
    if (count <= 0)
        return SysAllocString(L"");
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(count));
    if (text)
        MultiByteToWideChar(CP_UTF8, 0, utf8, length, text, count);
    return text;
}

std::string WideToUtf8(const wchar_t* text)
{
    if (!text)
        return std::string();
    return Narrow(CP_UTF8, std::wstring(text));
}
