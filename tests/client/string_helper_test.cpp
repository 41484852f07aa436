// The library's text functions, on tables of the inputs its workers meet.
#include <gtest/gtest.h>

#include <climits>

#include "StringHelper.h"

namespace {

// Wide text in the ANSI code page (936 under the test prefix).
std::string Ansi(const wchar_t* text)
{
    // The 256-byte buffer holds the short texts used here; the buffer is zero-filled, so the
    // result is terminated even if conversion fails.
    char buffer[256] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}

TEST(StringHelper, Utf8ToAnsi)
{
    std::string out = "unchanged";
    // A null pointer, an invalid sequence or a truncated one returns false and leaves out as it
    // was; empty input succeeds and clears it.
    EXPECT_FALSE(Utf8ToAnsi(nullptr, out));
    EXPECT_FALSE(Utf8ToAnsi("\xC3\x28", out)) << "an invalid sequence";
    EXPECT_FALSE(Utf8ToAnsi("abc\xE6\x89", out)) << "a cut sequence";
    EXPECT_EQ("unchanged", out);

    ASSERT_TRUE(Utf8ToAnsi("", out));
    EXPECT_EQ("", out);
    ASSERT_TRUE(Utf8ToAnsi(u8"C:\\Ombi阅卷扫描目录\\1.jpg", out));
    EXPECT_EQ(Ansi(L"C:\\Ombi阅卷扫描目录\\1.jpg"), out);
}

// Accepts one leading minus, then reads digits until the first non-digit, so "123abc" gives 123. A
// leading blank, a plus sign, a doubled minus, empty text or null gives 0, and 2^63 wraps to
// LLONG_MIN.
TEST(StringHelper, StringToInt64)
{
    const struct {
        const char* text;
        LONGLONG expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-17", -17},
        {"123abc", 123},
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"9223372036854775808", LLONG_MIN},  // wraps
        {"", 0},
        {"-", 0},
        {" 5", 0},   // no blank is skipped
        {"+5", 0},   // nor a plus sign
        {"--5", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, StringToInt64(c.text)) << (c.text ? c.text : "NULL");
}

// The name follows the last backslash when there is one, otherwise the last slash. A path with
// neither returns false and leaves name untouched; a trailing separator gives an empty name.
TEST(StringHelper, GetFileNameFromPath)
{
    const struct {
        const char* path;
        bool found;
        const char* name;
    } cases[] = {
        {"C:\\scan\\a.jpg", true, "a.jpg"},
        {"C:\\scan/sub\\b.jpg", true, "b.jpg"},
        {"C:\\scan\\sub/c.jpg", true, "sub/c.jpg"},  // a backslash wins over a later slash
        {"scan/d.jpg", true, "d.jpg"},
        {"C:\\scan\\", true, ""},
        {"e.jpg", false, "untouched"},
        {"", false, "untouched"},
    };
    for (const auto& c : cases) {
        std::string name = "untouched";
        EXPECT_EQ(c.found, GetFileNameFromPath(c.path, name)) << c.path;
        EXPECT_EQ(c.name, name) << c.path;
    }
}

// Scanning resumes after the inserted text, so "aaa" with a→aa becomes six a's instead of looping;
// an empty search text leaves the text unchanged.
TEST(StringHelper, ReplaceAll)
{
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"a b c", " ", "", "abc"},
        {"aaa", "a", "aa", "aaaaaa"},  // no search inside what was inserted
        {"x+y+z", "+", "%2B", "x%2By%2Bz"},
        {"abab", "ab", "b", "bb"},
        {"none", "q", "r", "none"},
        {"same", "", "x", "same"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(c.expected, text) << c.text << " / " << c.from;
    }
}

TEST(StringHelper, IntToString)
{
    EXPECT_EQ("0", IntToString(0));
    EXPECT_EQ("15751", IntToString(15751));
    EXPECT_EQ("-3", IntToString(-3));
    // INT_MIN is converted without overflowing its negation.
    EXPECT_EQ("-2147483648", IntToString(INT_MIN));
}

}  // namespace
