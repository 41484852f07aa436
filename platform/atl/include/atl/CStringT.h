#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace atl {

template <class CharT>
struct CStringTraits;

template <>
struct CStringTraits<wchar_t> {
    static int FormattedLength(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }
    static int FormatInto(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
    {
        return _vsnwprintf(buffer, size, format, args);
    }
    static int Compare(const wchar_t* a, const wchar_t* b) { return wcscmp(a, b); }
    static int CompareNoCase(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b); }
    static size_t CharLength(const wchar_t*) { return 1; }
};

template <>
struct CStringTraits<char> {
    static int FormattedLength(const char* format, va_list args) { return _vscprintf(format, args); }
    static int FormatInto(char* buffer, size_t size, const char* format, va_list args)
    {
        return _vsnprintf(buffer, size, format, args);
    }
    static int Compare(const char* a, const char* b) { return strcmp(a, b); }
    static int CompareNoCase(const char* a, const char* b) { return _stricmp(a, b); }
    // Narrow text is in the ANSI code page: a double-byte character is stepped over whole, so a
    // search never matches its trail byte (in code page 936 that can be '\\' or a letter).
    static size_t CharLength(const char* text)
    {
        return IsDBCSLeadByte(static_cast<BYTE>(text[0])) && text[1] != '\0' ? 2 : 1;
    }
};

// A counted-length string of CharT: wide (UTF-16) or narrow (ANSI code page, or UTF-8 where the
// caller says so; searches step over double-byte characters of the ANSI code page).
// Positions and lengths are in CharT units; a NULL text counts as empty.
template <class CharT>
class CStringT {
public:
    typedef CStringTraits<CharT> Traits;

    CStringT() = default;
    CStringT(const CharT* text) : m_text(text ? text : EmptyText()) {}
    CStringT(const CharT* text, int length)
    {
        if (text && length > 0)
            m_text.assign(text, static_cast<size_t>(length));
    }
    explicit CStringT(const std::basic_string<CharT>& text) : m_text(text) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    const CharT* GetString() const { return m_text.c_str(); }
    operator const CharT*() const { return m_text.c_str(); }

    CharT GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    CharT operator[](int index) const { return GetAt(index); }

    // Position of the first occurrence at or after start, or -1; an empty part is never found.
    int Find(CharT character, int start = 0) const
    {
        const CharT text[2] = {character, CharT()};
        return Find(text, start);
    }
    int Find(const CharT* part, int start = 0) const
    {
        if (!part || start < 0 || start > GetLength())
            return -1;
        const size_t partLength = std::char_traits<CharT>::length(part);
        if (partLength == 0)
            return -1;
        const CharT* text = m_text.c_str();
        for (size_t at = static_cast<size_t>(start); at + partLength <= m_text.size();
             at += Traits::CharLength(text + at)) {
            if (std::char_traits<CharT>::compare(text + at, part, partLength) == 0)
                return static_cast<int>(at);
        }
        return -1;
    }

    // Position of the last occurrence of the character, or -1.
    int ReverseFind(CharT character) const
    {
        int last = -1;
        const CharT* text = m_text.c_str();
        for (size_t at = 0; at < m_text.size(); at += Traits::CharLength(text + at)) {
            if (text[at] == character)
                last = static_cast<int>(at);
        }
        return last;
    }

    // Pieces; out-of-range positions and counts are clamped to the text.
    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    CStringT Mid(int first, int count) const
    {
        if (first < 0)
            first = 0;
        if (count < 0)
            count = 0;
        if (first >= GetLength())
            return CStringT();
        if (count > GetLength() - first)
            count = GetLength() - first;
        return CStringT(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
    }
    CStringT Left(int count) const { return Mid(0, count); }
    CStringT Right(int count) const
    {
        if (count < 0)
            count = 0;
        if (count > GetLength())
            count = GetLength();
        return Mid(GetLength() - count, count);
    }

    // Below 0, 0 or above 0 as for strcmp; CompareNoCase folds ASCII letters only.
    int Compare(const CharT* other) const { return Traits::Compare(GetString(), other ? other : EmptyText()); }
    int CompareNoCase(const CharT* other) const
    {
        return Traits::CompareNoCase(GetString(), other ? other : EmptyText());
    }

    CStringT& Append(const CharT* text, int length)
    {
        if (text && length > 0)
            m_text.append(text, static_cast<size_t>(length));
        return *this;
    }
    CStringT& operator+=(const CStringT& other)
    {
        m_text += other.m_text;
        return *this;
    }
    CStringT& operator+=(const CharT* text)
    {
        if (text)
            m_text += text;
        return *this;
    }
    CStringT& operator+=(CharT character)
    {
        m_text += character;
        return *this;
    }

    // printf formatting with Microsoft's rules: in a wide format %s is a wide string and %hs a
    // narrow one, in a narrow format the other way round. A format the C library rejects leaves
    // the string empty.
    void Format(const CharT* format, ...)
    {
        va_list args;
        va_start(args, format);
        m_text.clear();
        AppendFormatV(format, args);
        va_end(args);
    }
    void AppendFormat(const CharT* format, ...)
    {
        va_list args;
        va_start(args, format);
        AppendFormatV(format, args);
        va_end(args);
    }
    void FormatV(const CharT* format, va_list args)
    {
        m_text.clear();
        AppendFormatV(format, args);
    }
    void AppendFormatV(const CharT* format, va_list args)
    {
        if (!format)
            return;
        va_list measure;
        va_copy(measure, args);
        const int length = Traits::FormattedLength(format, measure);
        va_end(measure);
        if (length <= 0)
            return;
        const size_t oldSize = m_text.size();
        m_text.resize(oldSize + static_cast<size_t>(length) + 1);
        const int written = Traits::FormatInto(&m_text[oldSize], static_cast<size_t>(length) + 1, format, args);
        m_text.resize(written < 0 ? oldSize : oldSize + static_cast<size_t>(written));
    }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CStringT& a, const CharT* b) { return a.Compare(b) == 0; }
    friend bool operator==(const CharT* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, const CharT* b) { return !(a == b); }
    friend bool operator!=(const CharT* a, const CStringT& b) { return !(a == b); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_text < b.m_text; }

    friend CStringT operator+(const CStringT& a, const CStringT& b)
    {
        CStringT joined(a);
        joined += b;
        return joined;
    }
    friend CStringT operator+(const CStringT& a, const CharT* b)
    {
        CStringT joined(a);
        joined += b;
        return joined;
    }
    friend CStringT operator+(const CharT* a, const CStringT& b)
    {
        CStringT joined(a);
        joined += b;
        return joined;
    }
    friend CStringT operator+(const CStringT& a, CharT b)
    {
        CStringT joined(a);
        joined += b;
        return joined;
    }

private:
    static const CharT* EmptyText()
    {
        static const CharT empty[1] = {};
        return empty;
    }

    std::basic_string<CharT> m_text;
};

typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;

// Conversions between the two through a code page chosen by the caller (CP_ACP, CP_UTF8, 936...).
// Characters that the code page cannot represent are replaced by the system's default.
inline CStringW MultiByteToCStringW(const char* text, UINT codePage)
{
    CStringW result;
    if (!text || !*text)
        return result;
    const int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return result;
    std::wstring buffer(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &buffer[0], length);
    buffer.resize(static_cast<size_t>(length) - 1);
    return CStringW(buffer);
}

inline CStringA WideToCStringA(const wchar_t* text, UINT codePage)
{
    CStringA result;
    if (!text || !*text)
        return result;
    const int length = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return result;
    std::string buffer(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, &buffer[0], length, nullptr, nullptr);
    buffer.resize(static_cast<size_t>(length) - 1);
    return CStringA(buffer);
}

}  // namespace atl
