/*
 * String helpers for attribute text: UTF-8/UTF-16 conversion through Win32, whitespace trimming
 * and splitting, and lenient parsers for booleans, integers, colours, margins and sizes. Each
 * parser trims first. On rejection, functions that take an output pointer return false and leave
 * the output untouched; ParseInt returns the caller's fallback.
 */
#include "soui/SUtils.h"

#include <cwctype>

namespace soui {

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The first call only measures and the second fills; passing the explicit length keeps a
    // terminator out of the count.
    int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(count, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], count);
    return result;
}

std::wstring Utf8ToWide(const char* text)
{
    // A null pointer converts as empty text.
    return Utf8ToWide(std::string(text ? text : ""));
}

std::string WideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string result(count, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], count, nullptr,
                        nullptr);
    return result;
}

std::wstring TrimText(const std::wstring& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin]))
        ++begin;
    // Both loops are bounded by each other, so all-whitespace text trims to empty.
    while (end > begin && std::iswspace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Parts are trimmed and empty ones are kept: "a, b,,c" gives "a", "b", "", "c"; empty text gives
// one empty part, and a trailing separator gives a trailing empty part.
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t found = text.find(separator, start);
        parts.push_back(TrimText(text.substr(start, found == std::wstring::npos ? std::wstring::npos
                                                                                 : found - start)));
        if (found == std::wstring::npos)
            break;
        start = found + 1;
    }
    return parts;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    // The length check runs first, then a case-insensitive compare.
    return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

bool ParseBool(const std::wstring& value)
{
    std::wstring text = TrimText(value);
    // Empty, "false" and "no" are false; "true" and "yes" are true. Any other text is true only if
    // it parses as a nonzero integer, so "2" is true and "on" is false.
    if (text.empty() || EqualsNoCase(text, L"false") || EqualsNoCase(text, L"no"))
        return false;
    if (EqualsNoCase(text, L"true") || EqualsNoCase(text, L"yes"))
        return true;
    return ParseInt(text, 0) != 0;
}

int ParseInt(const std::wstring& value, int fallback)
{
    std::wstring text = TrimText(value);
    if (text.empty())
        return fallback;
    wchar_t* end = nullptr;
    long result;
    // A "0x" prefix followed by at least one character parses as unsigned hex and is then cast, so
    // "0xFFFFFFFF" gives -1. Plain "0x" goes to decimal, stops at the 'x' and returns the
    // fallback.
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
        result = static_cast<long>(wcstoul(text.c_str() + 2, &end, 16));
    else
        result = wcstol(text.c_str(), &end, 10);
    // Trailing characters reject the text, so "12px" gives the fallback.
    if (end == text.c_str() || (end && *end != L'\0'))
        return fallback;
    return static_cast<int>(result);
}

bool ParseColor(const std::wstring& value, DWORD* argb)
{
    std::wstring text = TrimText(value);
    // Only #RRGGBB or #RRGGBBAA is accepted, with alpha last: "#FF000080" gives 0x80FF0000, and
    // the 7-character form is fully opaque.
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != L'#')
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (!std::iswxdigit(text[i]))
            return false;
    }
    unsigned long rgb = wcstoul(text.substr(1, 6).c_str(), nullptr, 16);
    unsigned long alpha = text.size() == 9 ? wcstoul(text.substr(7, 2).c_str(), nullptr, 16) : 0xFF;
    *argb = static_cast<DWORD>((alpha << 24) | rgb);
    return true;
}

bool ParseMargins(const std::wstring& value, RECT* margins)
{
    std::vector<std::wstring> parts = SplitText(value, L',');
    std::vector<int> numbers;
    for (const auto& part : parts) {
        if (part.empty())
            return false;
        numbers.push_back(ParseInt(part, 0));
    }
    // One number sets all four sides. Two numbers are horizontal then vertical: "10,5" gives left
    // 10, top 5, right 10, bottom 5. Three or more than four numbers are rejected, while a
    // non-numeric part counts as 0.
    if (numbers.size() == 1)
        *margins = {numbers[0], numbers[0], numbers[0], numbers[0]};
    else if (numbers.size() == 2)
        *margins = {numbers[0], numbers[1], numbers[0], numbers[1]};
    else if (numbers.size() == 4)
        *margins = {numbers[0], numbers[1], numbers[2], numbers[3]};
    else
        return false;
    return true;
}

bool ParseSize(const std::wstring& value, SIZE* size)
{
    std::vector<std::wstring> parts = SplitText(value, L',');
    // Exactly two parts are required; unparsable parts become 0, and any two-part text returns
    // true.
    if (parts.size() != 2)
        return false;
    size->cx = ParseInt(parts[0], 0);
    size->cy = ParseInt(parts[1], 0);
    return true;
}

}  // namespace soui
