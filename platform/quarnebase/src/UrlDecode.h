// Decoding of URL-encoded text.
#pragma once

#include <string>

#include <windows.h>

namespace QuarneBase {

// %xx becomes the byte xx and "+" a blank. A "%" without two hex digits, or an escaped zero byte, is
// a failure (E_INVALIDARG).
HRESULT DecodeUrlText(const char* text, std::string& decoded);

}  // namespace QuarneBase
