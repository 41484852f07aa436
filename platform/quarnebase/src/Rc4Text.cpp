/*
 * Encrypts text to hex and back with RC4. EncryptText draws a random nonce, MakeKey joins it with
 * the UTF-8 key, and the Rc4 state built from that material is advanced past the discarded stream
 * and then applied to the UTF-8 text. DecryptText parses the hex, takes the nonce back from its
 * first 16 bytes, rebuilds the same state and undoes the XOR, rejecting output that holds a zero
 * byte or is not valid UTF-8.
 */
#include "Rc4Text.h"

#include <ntsecapi.h>

#include <utility>
#include <vector>

#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

namespace {

const size_t kNonceLength = 16;
const size_t kDiscarded = 3072;
// Caps the UTF-8 key at 240 bytes so that nonce plus key fit in the 256 bytes the key schedule
// reads; a longer key returns E_INVALIDARG.
const size_t kLongestKey = 256 - kNonceLength;

// The RC4 key: nonce first, so that even the longest key leaves the nonce in the schedule.
HRESULT MakeKey(const std::wstring& key, const BYTE* nonce, std::vector<BYTE>& material)
{
    std::string keyBytes;
    // An empty key, or one that does not convert to UTF-8, returns E_INVALIDARG.
    if (key.empty() || !WideToUtf8(key.data(), key.size(), keyBytes))
        return E_INVALIDARG;
    if (keyBytes.size() > kLongestKey)
        return E_INVALIDARG;
    material.assign(nonce, nonce + kNonceLength);
    material.insert(material.end(), keyBytes.begin(), keyBytes.end());
    return S_OK;
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

}  // namespace

Rc4::Rc4(const BYTE* key, size_t length)
{
    for (int i = 0; i < 256; ++i)
        m_state[i] = static_cast<BYTE>(i);
    BYTE j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key material repeats cyclically over the 256 steps, so length must be nonzero; BYTE
        // arithmetic wraps j modulo 256.
        j = static_cast<BYTE>(j + m_state[i] + key[static_cast<size_t>(i) % length]);
        std::swap(m_state[i], m_state[j]);
    }
}

void Rc4::Discard(size_t count)
{
    // Runs the stream over a zeroed buffer in chunks of at most 256 bytes purely to advance i, j
    // and the state; the output is thrown away.
    BYTE scratch[256] = {};
    while (count) {
        const size_t step = count < sizeof(scratch) ? count : sizeof(scratch);
        Apply(scratch, step);
        count -= step;
    }
}

void Rc4::Apply(BYTE* data, size_t length)
{
    for (size_t k = 0; k < length; ++k) {
        m_i = static_cast<BYTE>(m_i + 1);
        m_j = static_cast<BYTE>(m_j + m_state[m_i]);
        std::swap(m_state[m_i], m_state[m_j]);
        // Because the stream is XORed in, Apply is its own inverse: the same material and discard
        // count turn ciphertext back into the original bytes.
        data[k] ^= m_state[static_cast<BYTE>(m_state[m_i] + m_state[m_j])];
    }
}

HRESULT EncryptText(const std::wstring& key, const std::wstring& text, std::wstring& encrypted)
{
    std::string plain;
    if (!WideToUtf8(text.data(), text.size(), plain))
        return kInvalidText;
    BYTE nonce[kNonceLength];
    // RtlGenRandom reports failure as FALSE, which is returned as E_FAIL.
    if (!RtlGenRandom(nonce, sizeof(nonce)))
        return E_FAIL;
    std::vector<BYTE> material;
    const HRESULT result = MakeKey(key, nonce, material);
    if (FAILED(result))
        return result;

    // The nonce leads the output in the clear; only the bytes after it are run through the cipher.
    std::vector<BYTE> bytes(nonce, nonce + kNonceLength);
    bytes.insert(bytes.end(), plain.begin(), plain.end());
    Rc4 cipher(material.data(), material.size());
    cipher.Discard(kDiscarded);
    cipher.Apply(bytes.data() + kNonceLength, plain.size());

    static const wchar_t digits[] = L"0123456789abcdef";
    encrypted.clear();
    encrypted.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        // Each byte becomes two lowercase hex digits, high nibble first, so 0xA7 gives a7.
        encrypted += digits[b >> 4];
        encrypted += digits[b & 15];
    }
    return S_OK;
}

HRESULT DecryptText(const std::wstring& key, const std::wstring& encrypted, std::wstring& text)
{
    // Requires an even length and at least 32 digits for the nonce; exactly 32 digits leaves zero
    // bytes to decrypt.
    if (encrypted.size() % 2 || encrypted.size() < kNonceLength * 2)
        return kInvalidData;
    std::vector<BYTE> bytes(encrypted.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Both upper- and lowercase hex digits are accepted.
        const int high = HexDigit(encrypted[2 * i]);
        const int low = HexDigit(encrypted[2 * i + 1]);
        if (high < 0 || low < 0)
            return kInvalidData;
        bytes[i] = static_cast<BYTE>(high << 4 | low);
    }
    std::vector<BYTE> material;
    const HRESULT result = MakeKey(key, bytes.data(), material);
    if (FAILED(result))
        return result;

    Rc4 cipher(material.data(), material.size());
    cipher.Discard(kDiscarded);
    BYTE* plain = bytes.data() + kNonceLength;
    const size_t length = bytes.size() - kNonceLength;
    cipher.Apply(plain, length);
    // A wrong key gives bytes that are rarely UTF-8 and never hold a zero from a real text.
    for (size_t i = 0; i < length; ++i) {
        if (plain[i] == 0)
            return kInvalidData;
    }
    if (!NarrowToWide(CP_UTF8, reinterpret_cast<const char*>(plain), length, text))
        return kInvalidData;
    return S_OK;
}

}  // namespace QuarneBase
