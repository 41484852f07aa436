/*
 * Rebuilds a wide printf format one conversion at a time. FormatLogText walks the format, collects
 * each conversion's flags, width and precision into a small piece, reads the argument itself at
 * the size its length prefix names, and hands the piece and that one value to AppendFormatted.
 * Integers are widened to 64 bits and printed with an I64 prefix, narrow strings and characters
 * are converted from the ANSI code page first, and unknown conversions are copied back as text.
 * All reads go through one va_list copy, so arguments are consumed strictly left to right.
 */
#include "LogFormatter.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "TextConvert.h"

namespace QuarneBase {

namespace {

// The size of a conversion's argument as named by its length prefix; Wide stands for the w prefix.
enum class Length { Default, Char, Short, Long, LongLong, LongDouble, PointerSized, Wide };

// The buffer grows by fours from 256 characters, reaching exactly this size on its ninth try; a
// conversion that still does not fit adds nothing to the output.
const size_t kLargestPiece = 16 * 1024 * 1024;

// Formats one conversion with the run-time's _vsnwprintf.
void AppendFormatted(std::wstring& out, const wchar_t* piece, ...)
{
    va_list arguments;
    va_start(arguments, piece);
    for (size_t size = 256; size <= kLargestPiece; size *= 4) {
        std::vector<wchar_t> buffer(size);
        va_list copy;
        // Each attempt needs its own copy because _vsnwprintf consumes the list it is given.
        va_copy(copy, arguments);
        const int written = _vsnwprintf(buffer.data(), size, piece, copy);
        va_end(copy);
        // A negative result means the output did not fit, and a count equal to size leaves no room
        // for the terminator, so both cases retry with a larger buffer.
        if (written >= 0 && static_cast<size_t>(written) < size) {
            out.append(buffer.data(), static_cast<size_t>(written));
            break;
        }
    }
    va_end(arguments);
}

Length ReadLength(const wchar_t*& p)
{
    switch (*p) {
    case L'h':
        ++p;
        if (*p == L'h') {
            ++p;
            return Length::Char;
        }
        return Length::Short;
    case L'l':
        ++p;
        if (*p == L'l') {
            ++p;
            return Length::LongLong;
        }
        return Length::Long;
    case L'L':
        ++p;
        return Length::LongDouble;
    case L'q':
    case L'j':
        ++p;
        return Length::LongLong;
    case L'z':
    case L't':
        ++p;
        return Length::PointerSized;
    case L'w':
        ++p;
        return Length::Wide;
    case L'I':
        if (p[1] == L'6' && p[2] == L'4') {
            p += 3;
            return Length::LongLong;
        }
        if (p[1] == L'3' && p[2] == L'2') {
            p += 3;
            return Length::Long;
        }
        ++p;
        return Length::PointerSized;
    default:
        return Length::Default;
    }
}

// Reads the argument at its promoted size and narrows it back; for example %hhd given 300 reads
// int 300 and yields 44 through the signed char cast.
long long FetchSigned(va_list* arguments, Length length)
{
    switch (length) {
    case Length::Char:
        return static_cast<signed char>(va_arg(*arguments, int));
    case Length::Short:
        return static_cast<short>(va_arg(*arguments, int));
    case Length::Long:
        return va_arg(*arguments, long);
    case Length::LongLong:
        return va_arg(*arguments, long long);
    case Length::PointerSized:
        return va_arg(*arguments, intptr_t);
    default:
        return va_arg(*arguments, int);
    }
}

// Unsigned counterpart: %hu given 70000 reads 70000 and yields 4464 through the unsigned short
// cast.
unsigned long long FetchUnsigned(va_list* arguments, Length length)
{
    switch (length) {
    case Length::Char:
        return static_cast<unsigned char>(va_arg(*arguments, unsigned int));
    case Length::Short:
        return static_cast<unsigned short>(va_arg(*arguments, unsigned int));
    case Length::Long:
        return va_arg(*arguments, unsigned long);
    case Length::LongLong:
        return va_arg(*arguments, unsigned long long);
    case Length::PointerSized:
        return va_arg(*arguments, uintptr_t);
    default:
        return va_arg(*arguments, unsigned int);
    }
}

// In a wide format %s, %ls and %ws are wide; %hs and %S (without l or w) are narrow.
bool IsNarrow(wchar_t conversion, Length length)
{
    // The length prefix decides first; only when there is none does a capital S or C select
    // narrow.
    if (length == Length::Short || length == Length::Char)
        return true;
    if (length == Length::Long || length == Length::Wide)
        return false;
    return conversion == L'S' || conversion == L'C';
}

int ReadNumber(const wchar_t*& p)
{
    int value = 0;
    while (*p >= L'0' && *p <= L'9') {
        // Stops accumulating past nine digits so the value cannot overflow int; further digits are
        // still skipped.
        if (value < 100000000)
            value = value * 10 + (*p - L'0');
        ++p;
    }
    return value;
}

}  // namespace

std::wstring FormatLogText(LPCWSTR format, va_list arguments)
{
    std::wstring out;
    if (!format)
        return out;
    va_list args;
    // A private copy leaves the caller's list unread; every va_arg below advances this copy.
    va_copy(args, arguments);
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            const wchar_t* run = p;
            while (*p && *p != L'%')
                ++p;
            out.append(run, static_cast<size_t>(p - run));
            continue;
        }
        // start marks the % so that an unfinished or unknown conversion can be copied back as
        // written.
        const wchar_t* start = p++;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }

        std::wstring piece = L"%";
        // Flags are copied in the order written, duplicates included.
        while (*p && wcschr(L"-+ #0", *p))
            piece += *p++;
        if (*p == L'*') {
            ++p;
            // A star width takes an int argument, and a negative one means left alignment: %*d
            // with -5 becomes %-5 before the conversion.
            int width = va_arg(args, int);
            if (width < 0) {
                piece += L'-';
                width = -width;
            }
            piece += std::to_wstring(width);
        } else if (*p >= L'0' && *p <= L'9') {
            piece += std::to_wstring(ReadNumber(p));
        }
        if (*p == L'.') {
            ++p;
            int precision = 0;
            if (*p == L'*') {
                ++p;
                precision = va_arg(args, int);
            } else {
                precision = ReadNumber(p);
            }
            // A negative star precision is dropped together with its dot, as if none were given,
            // so %.*s with -1 prints the whole string.
            if (precision >= 0)
                piece += L"." + std::to_wstring(precision);
        }
        const Length length = ReadLength(p);
        const wchar_t conversion = *p;
        // A format ending inside a conversion is copied from the % onward and formatting stops.
        if (!conversion) {
            out.append(start);
            break;
        }
        ++p;

        switch (conversion) {
        case L'd':
        case L'i':
            // Every integer travels as 64 bits behind an I64 prefix, so one call covers all length
            // prefixes: %5ld becomes %5I64d with a long long argument.
            AppendFormatted(out, (piece + L"I64" + conversion).c_str(), FetchSigned(&args, length));
            break;
        case L'o':
        case L'u':
        case L'x':
        case L'X':
            AppendFormatted(out, (piece + L"I64" + conversion).c_str(), FetchUnsigned(&args, length));
            break;
        case L'c':
        case L'C': {
            const int value = va_arg(args, int);
            // Characters arrive as int through varargs promotion; a narrow one keeps only its low
            // byte, is converted through the ANSI code page, and becomes ? when that yields
            // nothing.
            wchar_t character = static_cast<wchar_t>(value);
            if (IsNarrow(conversion, length)) {
                const char byte = static_cast<char>(value);
                const std::wstring wide = NarrowToWideLenient(CP_ACP, &byte, 1);
                character = wide.empty() ? L'?' : wide[0];
            }
            AppendFormatted(out, (piece + L"c").c_str(), static_cast<int>(character));
            break;
        }
        case L's':
        case L'S': {
            if (IsNarrow(conversion, length)) {
                const char* text = va_arg(args, const char*);
                if (text) {
                    const std::wstring wide = NarrowToWideLenient(CP_ACP, text, strlen(text));
                    AppendFormatted(out, (piece + L"s").c_str(), wide.c_str());
                } else {
                    // A null narrow string is passed on as a null wide pointer, so its rendering
                    // is left to the run-time.
                    AppendFormatted(out, (piece + L"s").c_str(), static_cast<const wchar_t*>(nullptr));
                }
            } else {
                AppendFormatted(out, (piece + L"s").c_str(), va_arg(args, const wchar_t*));
            }
            break;
        }
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A': {
            const double value =
                length == Length::LongDouble ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
            AppendFormatted(out, (piece + (conversion == L'F' ? L'f' : conversion)).c_str(), value);
            break;
        }
        case L'p':
            AppendFormatted(out, (piece + L"p").c_str(), va_arg(args, void*));
            break;
        case L'n':
            // %n still takes its pointer so that later arguments stay aligned, but nothing is
            // written through it.
            va_arg(args, void*);
            break;
        default:
            // Not a conversion: the text stays as written and no argument is taken.
            out.append(start, static_cast<size_t>(p - start));
            break;
        }
    }
    va_end(args);
    return out;
}

}  // namespace QuarneBase
