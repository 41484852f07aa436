/*
 * Implements the text helpers on the Win32 conversion calls, with percent-encoding and query
 * stripping done on plain strings.
 */
#include "UrlText.h"

namespace Cobrel {

bool ToUtf8(LPCWSTR text, size_t length, std::string& utf8)
{
    utf8.clear();
    if (!text || !length)
        return true;
    const int wideLength = static_cast<int>(length);
    // The first call only measures; with WC_ERR_INVALID_CHARS an unpaired surrogate makes it
    // return 0, so the function fails instead of writing a replacement character.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    utf8.resize(static_cast<size_t>(size));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wideLength, &utf8[0], size, nullptr, nullptr) ==
           size;
}

std::wstring FromUtf8(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = static_cast<int>(utf8.size());
    // Flags are 0 here, so invalid bytes are replaced rather than making the conversion fail.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], size);
    return wide;
}

std::string PercentEncode(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high nibble first, then the low one: a space 0x20 gives %20, and the UTF-8 bytes
            // C3 A9 give %C3%A9.
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0f];
        }
    }
    return encoded;
}

std::wstring WithoutQuery(const std::wstring& url)
{
    return url.substr(0, url.find_first_of(L"?#"));
}

}  // namespace Cobrel
