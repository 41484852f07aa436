// RC4 encryption of text into hex text.
#pragma once

#include <string>

#include <windows.h>

namespace QuarneBase {

// The RC4 stream cipher.
class Rc4 {
public:
    Rc4(const BYTE* key, size_t length);
    void Discard(size_t count);
    void Apply(BYTE* data, size_t length);

private:
    BYTE m_state[256];
    BYTE m_i = 0;
    BYTE m_j = 0;
};

// The encrypted form is hex: a 16-byte random nonce, then the text's UTF-8 bytes encrypted with RC4
// keyed by nonce + key and with the first 3072 bytes of the key stream dropped. A fresh nonce per
// text keeps two texts from sharing one key stream.
HRESULT EncryptText(const std::wstring& key, const std::wstring& text, std::wstring& encrypted);
HRESULT DecryptText(const std::wstring& key, const std::wstring& encrypted, std::wstring& text);

}  // namespace QuarneBase
