/*
 * Builds the text of one log line. FormatLogTime expands a small set of directives from a
 * SYSTEMTIME, and FormatLogLine starts from that time, adds the thread and level numbers, then the
 * module padded to the layout's width, and then the text.
 */
#include "LogLine.h"

#include <stdio.h>

namespace QuarneBase {

namespace {

void AppendNumber(std::wstring& out, unsigned value, int digits)
{
    wchar_t text[16];
    // The star supplies the digit count as a zero-padded width, so 7 with 2 digits gives 07; wider
    // values are not cut.
    _snwprintf(text, sizeof(text) / sizeof(text[0]), L"%0*u", digits, value);
    // _snwprintf leaves no terminator when the text fills the buffer, so the last slot is set by
    // hand.
    text[15] = L'\0';
    out += text;
}

}  // namespace

std::wstring FormatLogTime(const std::wstring& format, const SYSTEMTIME& time)
{
    std::wstring out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A lone % at the very end is copied as is instead of being read past the end.
        if (format[i] != L'%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const wchar_t directive = format[++i];
        switch (directive) {
        case L'Y':
            AppendNumber(out, time.wYear, 4);
            break;
        case L'y':
            AppendNumber(out, time.wYear % 100, 2);
            break;
        case L'm':
            AppendNumber(out, time.wMonth, 2);
            break;
        case L'd':
            AppendNumber(out, time.wDay, 2);
            break;
        case L'H':
            AppendNumber(out, time.wHour, 2);
            break;
        case L'M':
            AppendNumber(out, time.wMinute, 2);
            break;
        case L'S':
            AppendNumber(out, time.wSecond, 2);
            break;
        case L'%':
            out += L'%';
            break;
        default:
            out += L'%';
            out += directive;
            break;
        }
    }
    return out;
}

std::wstring FormatLogLine(const LogLineLayout& layout, const SYSTEMTIME& time, ULONG threadId, ULONG level,
                           LPCWSTR module, LPCWSTR text)
{
    std::wstring line = FormatLogTime(layout.timeFormat, time);
    wchar_t numbers[48];
    _snwprintf(numbers, sizeof(numbers) / sizeof(numbers[0]), L" [%lu] [%lu] ", threadId, level);
    numbers[47] = L'\0';
    line += numbers;
    if (module && *module) {
        std::wstring tag = module;
        // Padding only widens: a module longer than tagWidth is kept whole. With width 6, module
        // net and alignMode 1 the column is three spaces then net; any other alignMode puts the
        // spaces after it.
        if (layout.tagWidth > 0 && tag.size() < static_cast<size_t>(layout.tagWidth)) {
            const std::wstring padding(static_cast<size_t>(layout.tagWidth) - tag.size(), L' ');
            tag = layout.alignMode == 1 ? padding + tag : tag + padding;
        }
        line += tag;
        line += L' ';
    }
    if (text)
        line += text;
    return line;
}

}  // namespace QuarneBase
