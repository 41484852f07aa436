// The attribute text of a log appender: name="value" pairs separated by blanks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace QuarneBase {

class AppenderAttributes {
public:
    // False for text that is not a sequence of name="value" pairs.
    bool Parse(LPCWSTR text);

    bool Has(const wchar_t* name) const;
    std::wstring GetText(const wchar_t* name, const std::wstring& fallback) const;
    // False when the attribute is present but not a decimal number; fallback when absent.
    bool GetNumber(const wchar_t* name, long long fallback, long long* value) const;
    // "true"/"1" and "false"/"0", without regard to case; false for anything else.
    bool GetFlag(const wchar_t* name, bool fallback, bool* value) const;

private:
    const std::wstring* Find(const wchar_t* name) const;

    std::vector<std::pair<std::wstring, std::wstring>> m_attributes;
};

// Expands ${PP} (program folder without its final "\"), ${PID}, ${DATE} (yyyymmdd) and ${T}
// (yyyymmddHHMMSS) in a path; other text, unknown placeholders included, stays as written.
std::wstring ExpandPathPlaceholders(const std::wstring& path, const std::wstring& programFolder, DWORD processId,
                                    const SYSTEMTIME& now);

}  // namespace QuarneBase
