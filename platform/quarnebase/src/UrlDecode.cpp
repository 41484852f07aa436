/*
 * Decodes URL-encoded text byte by byte into decoded, failing on a bad escape.
 */
#include "UrlDecode.h"

namespace QuarneBase {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

HRESULT DecodeUrlText(const char* text, std::string& decoded)
{
    if (!text)
        return E_INVALIDARG;
    decoded.clear();
    for (const char* p = text; *p; ++p) {
        if (*p == '+') {
            decoded += ' ';
        } else if (*p == '%') {
            const int high = HexValue(p[1]);
            // If p[1] is not a hex digit (including the terminator), p[2] is never read. For
            // example, "%41" gives 'A', while "%4" fails.
            const int low = high < 0 ? -1 : HexValue(p[2]);
            if (low < 0 || (high == 0 && low == 0))
                return E_INVALIDARG;
            decoded += static_cast<char>(high << 4 | low);
            p += 2;
        } else {
            decoded += *p;
        }
    }
    return S_OK;
}

}  // namespace QuarneBase
