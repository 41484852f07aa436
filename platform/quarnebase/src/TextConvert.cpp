/*
 * Converts wide text to UTF-8 or the ANSI code page, and narrow text of a given code page to wide
 * text, and copies text into a BSTR or a CoTaskMemAlloc block for callers. Each conversion makes
 * two Win32 calls: one with no buffer to get the size, then one that fills a buffer of that size.
 * The strict functions clear their output first, succeed on empty input and return false on any
 * inexact result. The lenient ones return an empty string on failure.
 */
#include "TextConvert.h"

#include <climits>
#include <cstring>

#include <objbase.h>

namespace QuarneBase {

namespace {

// WC_ERR_INVALID_CHARS is not known before Windows Vista, so surrogates are checked here.
bool HasUnpairedSurrogate(const wchar_t* text, size_t length)
{
    // A high surrogate (D800–DBFF) must be followed by a low one (DC00–DFFF), and the pair is
    // skipped together. For example, D83D DE00 passes, but DE00 alone, or D83D at the end, is
    // reported.
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return true;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool WideToUtf8(const wchar_t* text, size_t length, std::string& utf8)
{
    utf8.clear();
    if (length == 0)
        return true;
    // The Win32 converters take an int length. With flags 0 they would silently replace unpaired
    // surrogates, which strict conversion must refuse.
    if (length > INT_MAX || HasUnpairedSurrogate(text, length))
        return false;
    // With no buffer, the call returns the byte count needed. The explicit length means no
    // terminator is counted, and the text need not end in one.
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return false;
    utf8.resize(static_cast<size_t>(count));
    // The filling call must write exactly the counted bytes, or the conversion fails.
    return ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], count, nullptr, nullptr) ==
           count;
}

bool WideToAnsi(const wchar_t* text, size_t length, std::string& ansi)
{
    ansi.clear();
    if (length == 0)
        return true;
    if (length > INT_MAX)
        return false;
    // Best-fit mappings would turn a name into another, existing one; only exact conversions count.
    BOOL usedDefault = FALSE;
    const int count = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(length), nullptr, 0,
                                            nullptr, &usedDefault);
    // usedDefault reports that some character had no exact mapping and was replaced by the default
    // character.
    if (count <= 0 || usedDefault)
        return false;
    ansi.resize(static_cast<size_t>(count));
    return ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(length), &ansi[0], count,
                                 nullptr, &usedDefault) == count &&
           !usedDefault;
}

bool NarrowToWide(UINT codePage, const char* text, size_t length, std::wstring& wide)
{
    wide.clear();
    if (length == 0)
        return true;
    if (length > INT_MAX)
        return false;
    // MB_ERR_INVALID_CHARS makes an invalid byte sequence fail the call (count 0) instead of being
    // replaced.
    const int count = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        return false;
    wide.resize(static_cast<size_t>(count));
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), &wide[0], count) ==
           count;
}

std::string WideToUtf8Lenient(const std::wstring& text)
{
    std::string utf8;
    if (text.empty() || text.size() > INT_MAX)
        return utf8;
    const int length = static_cast<int>(text.size());
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return utf8;
    utf8.resize(static_cast<size_t>(count));
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &utf8[0], count, nullptr, nullptr);
    return utf8;
}

std::wstring NarrowToWideLenient(UINT codePage, const char* text, size_t length)
{
    std::wstring wide;
    if (length == 0 || length > INT_MAX)
        return wide;
    const int count = ::MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        return wide;
    wide.resize(static_cast<size_t>(count));
    ::MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &wide[0], count);
    return wide;
}

HRESULT AllocateBstr(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    // The size check keeps the length, in bytes plus a terminator, within UINT.
    if (text.size() > UINT_MAX / sizeof(wchar_t) - 1)
        return E_OUTOFMEMORY;
    // Exactly size characters are copied, so embedded zeros survive. On failure, *out is left
    // untouched.
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!copy)
        return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

HRESULT AllocateNarrow(const std::string& text, char** out)
{
    if (!out)
        return E_POINTER;
    // The +1 makes room for the terminator, which the memcpy copies from c_str().
    char* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return S_OK;
}

}  // namespace QuarneBase
