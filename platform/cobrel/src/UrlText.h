// Text helpers for URLs and bodies: UTF-8 conversions and percent-encoding.
#pragma once

#include <windows.h>

#include <string>

namespace Cobrel {

// UTF-16 to UTF-8; false on an unpaired surrogate. A null text gives an empty one.
bool ToUtf8(LPCWSTR text, size_t length, std::string& utf8);
inline bool ToUtf8(BSTR text, std::string& utf8) { return ToUtf8(text, SysStringLen(text), utf8); }

// UTF-8 bytes to UTF-16; invalid sequences become U+FFFD.
std::wstring FromUtf8(const std::string& utf8);

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX.
std::string PercentEncode(const std::string& bytes);

// The address without its query and fragment, for log lines: a query may carry a ticket.
std::wstring WithoutQuery(const std::wstring& url);

}  // namespace Cobrel
