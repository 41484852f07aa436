/*
 * Parses an appender's attribute text into an ordered list of name/value pairs and answers lookups
 * as text, number or flag. Parse walks the text once and keeps pairs in written order. Find
 * underlies every getter: it matches names without regard to case and returns the first match, so
 * a repeated name keeps its first value. ExpandPathPlaceholders does not use the parsed list; its
 * caller supplies the folder, process id and time.
 */
#include "AppenderAttributes.h"

#include <errno.h>
#include <wchar.h>
#include <wctype.h>

#include "LogLine.h"

namespace QuarneBase {

bool AppenderAttributes::Parse(LPCWSTR text)
{
    // Clearing first means a failed parse leaves only the pairs read before the error; null text
    // counts as no attributes at all.
    m_attributes.clear();
    if (!text)
        return true;
    const wchar_t* p = text;
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (!*p)
            return true;
        const wchar_t* name = p;
        while (*p && *p != L'=' && *p != L' ' && *p != L'\t')
            ++p;
        // A pair needs a nonempty name followed directly by =" so a blank around "=" or an
        // unquoted value, as in size = "1" or size=1, fails the whole parse.
        if (p == name || *p != L'=' || p[1] != L'"')
            return false;
        std::wstring key(name, static_cast<size_t>(p - name));
        p += 2;
        const wchar_t* value = p;
        // A value cannot contain a double quote, since there is no escape; a quote that is never
        // closed fails the parse.
        while (*p && *p != L'"')
            ++p;
        if (!*p)
            return false;
        m_attributes.emplace_back(key, std::wstring(value, static_cast<size_t>(p - value)));
        ++p;
    }
}

const std::wstring* AppenderAttributes::Find(const wchar_t* name) const
{
    for (const auto& attribute : m_attributes) {
        if (_wcsicmp(attribute.first.c_str(), name) == 0)
            return &attribute.second;
    }
    return nullptr;
}

bool AppenderAttributes::Has(const wchar_t* name) const { return Find(name) != nullptr; }

std::wstring AppenderAttributes::GetText(const wchar_t* name, const std::wstring& fallback) const
{
    const std::wstring* value = Find(name);
    return value ? *value : fallback;
}

bool AppenderAttributes::GetNumber(const wchar_t* name, long long fallback, long long* value) const
{
    const std::wstring* text = Find(name);
    if (!text) {
        *value = fallback;
        return true;
    }
    // An empty value, as in maxsize="", counts as malformed rather than falling back to the
    // default.
    if (text->empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long number = wcstoll(text->c_str(), &end, 10);
    // wcstoll accepts leading blanks and a sign; any trailing character, as in "10k", or an
    // out-of-range value that sets errno, is a failure.
    if (errno || !end || *end)
        return false;
    *value = number;
    return true;
}

bool AppenderAttributes::GetFlag(const wchar_t* name, bool fallback, bool* value) const
{
    const std::wstring* text = Find(name);
    if (!text) {
        *value = fallback;
        return true;
    }
    // "1" and "0" must match exactly while "true" and "false" ignore case, so "TRUE" passes but "
    // 1" or "yes" fails.
    if (_wcsicmp(text->c_str(), L"true") == 0 || *text == L"1") {
        *value = true;
        return true;
    }
    if (_wcsicmp(text->c_str(), L"false") == 0 || *text == L"0") {
        *value = false;
        return true;
    }
    return false;
}

std::wstring ExpandPathPlaceholders(const std::wstring& path, const std::wstring& programFolder, DWORD processId,
                                    const SYSTEMTIME& now)
{
    std::wstring folder = programFolder;
    // Trailing separators are stripped so "${PP}\x.log" with folder "C:\App\" gives "C:\App\x.log"
    // and not a doubled backslash.
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    const std::pair<const wchar_t*, std::wstring> placeholders[] = {
        {L"${PP}", folder},
        {L"${PID}", std::to_wstring(processId)},
        {L"${DATE}", FormatLogTime(L"%Y%m%d", now)},
        {L"${T}", FormatLogTime(L"%Y%m%d%H%M%S", now)},
    };
    std::wstring out;
    size_t i = 0;
    while (i < path.size()) {
        bool replaced = false;
        for (const auto& placeholder : placeholders) {
            const size_t length = wcslen(placeholder.first);
            // Placeholders are tried in turn at each position; a comparison that runs past the end
            // of path simply does not match. Example: "${PP}\log_${PID}.txt" with folder "C:\App\"
            // and process 42 becomes "C:\App\log_42.txt". Inserted text is not scanned again.
            if (path.compare(i, length, placeholder.first) == 0) {
                out += placeholder.second;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += path[i++];
    }
    return out;
}

}  // namespace QuarneBase
