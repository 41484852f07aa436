// Text conversions, RC4 text encryption, URL decoding and file sizes.
#include <string>

#include "TestSupport.h"

using namespace QuarneBase;

namespace {

class TextTest : public QuarneBaseTest {};

TEST_F(TextTest, Rc4RoundTripsAnyText)
{
    // A 32-character key, well inside the length that RC4Encrypt accepts (300 characters is
    // refused below).
    const wchar_t* const key = L"9b3c71e0f5d2a8zqd6e4c0b1f7a93e52";
    // Covers empty text, CJK, a character outside the BMP that UTF-16 holds as a surrogate pair,
    // and a long run of one character.
    const std::wstring texts[] = {L"", L"password", L"教师密码 123", L"emoji 𝄞 and € £", std::wstring(1000, L'密')};
    for (const auto& text : texts) {
        Bstr encrypted, decrypted;
        ASSERT_EQ(S_OK, RC4Encrypt(key, text.c_str(), &encrypted));
        const std::wstring hex = encrypted.Text();
        // Encrypted output is lower-case hex only.
        EXPECT_EQ(std::wstring::npos, hex.find_first_not_of(L"0123456789abcdef")) << hex;
        ASSERT_EQ(S_OK, RC4Decrypt(key, encrypted.Get(), &decrypted));
        EXPECT_EQ(text, decrypted.Text());
    }
}

TEST_F(TextTest, Rc4NeverRepeatsAKeyStream)
{
    Bstr first, second, wrong;
    ASSERT_EQ(S_OK, RC4Encrypt(L"key", L"same text", &first));
    ASSERT_EQ(S_OK, RC4Encrypt(L"key", L"same text", &second));
    // Equal key and text give different ciphertexts, so each encryption must bring something of
    // its own rather than reuse one key stream.
    EXPECT_NE(first.Text(), second.Text());

    const HRESULT result = RC4Decrypt(L"other key", first.Get(), &wrong);
    // Either outcome is accepted for a wrong key; only getting the original text back counts as
    // failure.
    EXPECT_TRUE(FAILED(result) || wrong.Text() != L"same text");
}

TEST_F(TextTest, Rc4RefusesMalformedInput)
{
    const std::wstring nonce(32, L'0');
    // Malformed inputs: empty, too short, four digits, 32 zeros plus an odd digit, and 32 zeros
    // plus non-hex characters.
    const std::wstring malformed[] = {L"", L"abc", L"0123", nonce + L"0", nonce + L"zz"};
    Bstr out;
    for (const auto& text : malformed)
        EXPECT_TRUE(FAILED(RC4Decrypt(L"key", text.c_str(), &out))) << text;
    // Empty, null and 300-character keys are all refused before any encryption.
    EXPECT_EQ(E_INVALIDARG, RC4Encrypt(L"", L"text", &out));
    EXPECT_EQ(E_INVALIDARG, RC4Encrypt(nullptr, L"text", &out));
    EXPECT_EQ(E_INVALIDARG, RC4Encrypt(std::wstring(300, L'k').c_str(), L"text", &out));
}

TEST_F(TextTest, UrlDecoding)
{
    const struct {
        const char* encoded;
        bool ok;
        std::string decoded;
    } cases[] = {
        {"%7B%22id%22%3A1%7D", true, "{\"id\":1}"},
        {"%7b%22name%22:%22%E4%B8%AD%E6%96%87%22%7d", true, "{\"name\":\"\xe4\xb8\xad\xe6\x96\x87\"}"},
        {"a+b%20c", true, "a b c"},
        {"plain", true, "plain"},
        {"", true, ""},
        {"%", false, ""},
        {"%4", false, ""},
        {"100%", false, ""},
        {"%zz", false, ""},
        {"%4g", false, ""},
        {"a%00b", false, ""},
    };
    for (const auto& c : cases) {
        // Preloaded so that each failing case can prove the output was left alone.
        std::string decoded = "untouched";
        const HRESULT result = CurURLDecode(c.encoded, decoded);
        EXPECT_EQ(c.ok, SUCCEEDED(result)) << c.encoded;
        EXPECT_EQ(c.ok ? c.decoded : "untouched", decoded) << c.encoded;
    }
    std::string decoded;
    EXPECT_EQ(E_INVALIDARG, CurURLDecode(nullptr, decoded));
}

TEST_F(TextTest, Conversions)
{
    std::string utf8, ansi;
    ASSERT_EQ(S_OK, TransformWStringToUtf8String(L"中文 ok", utf8));
    EXPECT_EQ("\xe4\xb8\xad\xe6\x96\x87 ok", utf8);
    // A lone high surrogate has no UTF-8 form, so the conversion must fail rather than skip it.
    EXPECT_TRUE(FAILED(TransformWStringToUtf8String(L"bad \xd800 half", utf8))) << "an unpaired surrogate";

    // The expected ANSI bytes below hold only for code page 936, so the test stops on any other.
    ASSERT_EQ(936u, GetACP()) << "the tests expect the Chinese ANSI code page";
    ASSERT_EQ(S_OK, Wchar_tToString(L"中文.jpg", ansi));
    EXPECT_EQ("\xd6\xd0\xce\xc4.jpg", ansi);
    ansi = "untouched";
    // Thai characters are outside code page 936; the conversion fails and the output stays
    // untouched.
    EXPECT_TRUE(FAILED(Wchar_tToString(L"ไทย.jpg", ansi))) << "characters outside the code page fail";
    EXPECT_EQ("untouched", ansi);

    Bstr wide;
    // Qualified so that the library's function is called, not the Win32 MultiByteToWideChar in the
    // global namespace.
    ASSERT_EQ(S_OK, QuarneBase::MultiByteToWideChar(CP_UTF8, "\xe4\xb8\xad", &wide));
    EXPECT_EQ(L"中", wide.Text());
    ASSERT_EQ(S_OK, QuarneBase::MultiByteToWideChar(CP_ACP, "\xd6\xd0", &wide));
    EXPECT_EQ(L"中", wide.Text());
    // 0xFF and 0xFE never occur in valid UTF-8.
    EXPECT_TRUE(FAILED(QuarneBase::MultiByteToWideChar(CP_UTF8, "\xff\xfe", &wide)));
}

TEST_F(TextTest, FileSize)
{
    const std::wstring folder = MakeTempFolder();
    // A non-ASCII file name checks that the path is passed in wide form.
    const std::wstring file = folder + L"图片.jpg";
    WriteFileBytes(file, std::string(12345, 'j'));

    ULONG size = 0;
    EXPECT_EQ(S_OK, GetFileSize(file.c_str(), &size));
    EXPECT_EQ(12345u, size);
    // Set to 7 so both failures, a missing file and a folder, can be seen to leave the size alone.
    size = 7;
    EXPECT_TRUE(FAILED(GetFileSize((folder + L"missing.jpg").c_str(), &size)));
    EXPECT_TRUE(FAILED(GetFileSize(folder.c_str(), &size)));
    EXPECT_EQ(7u, size);
    RemoveFolder(folder);
}

}  // namespace
