// The wide and narrow strings: searching, pieces, comparison, joining, formatting and code-page
// conversion, with Chinese text. The test environment's ANSI code page is 936.
#include <gtest/gtest.h>

#include <atl/atl.h>

#include <string>

namespace {

TEST(CStringTest, FindAndReverseFind)
{
    const struct {
        const wchar_t* text;
        const wchar_t* part;
        int start;
        int expected;
    } cases[] = {
        {L"Ombi阅卷扫描目录", L"扫描", 0, 6},
        {L"Ombi阅卷扫描目录", L"扫描", 6, 6},
        {L"Ombi阅卷扫描目录", L"扫描", 7, -1},
        {L"/projector/start", L"/", 1, 10},
        {L"abc", L"abc", 0, 0},
        {L"abc", L"abcd", 0, -1},
        {L"abc", L"", 0, -1},
        {L"abc", nullptr, 0, -1},
        {L"abc", L"c", 3, -1},
        {L"abc", L"a", -1, -1},
        {L"abc", L"a", 9, -1},
        {L"", L"a", 0, -1},
    };
    // Find returns a character index, not a byte offset: the search text starts at 6, after four
    // Latin and two Chinese characters. An empty or null search text, a start at or past the end,
    // or a negative start all give -1 rather than being clamped.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CStringW(c.text).Find(c.part, c.start)) << c.text << " / " << (c.part ? c.part : L"(null)");

    CStringW uri(L"/projector/start?x?p=1");
    EXPECT_EQ(1, uri.Find(L'p'));
    // In this text the two '?' characters sit at 16 and 18, and ReverseFind gives the last one. An
    // empty string gives -1.
    EXPECT_EQ(18, uri.ReverseFind(L'?'));
    EXPECT_EQ(-1, uri.ReverseFind(L'#'));
    EXPECT_EQ(-1, CStringW().ReverseFind(L'?'));
}

TEST(CStringTest, NarrowSearchSkipsTrailBytesOfDoubleByteCharacters)
{
    // In code page 936 "乗" is 81 5C (trail byte '\') and "傾" is 83 41 (trail byte 'A').
    const CStringA text = WideToCStringA(L"乗\\傾A", 936);
    // Two double-byte characters plus two single bytes make six bytes, and byte 1 is a trail byte
    // equal to a backslash.
    ASSERT_EQ(6, text.GetLength());
    ASSERT_EQ('\\', text[1]);
    // The search steps over whole characters, so the trail byte at 1 is skipped and the real
    // backslash at 2 is found. Likewise "A" is found at 5, not at the trail byte at 4.
    EXPECT_EQ(2, text.Find('\\'));
    EXPECT_EQ(2, text.Find("\\"));
    EXPECT_EQ(5, text.Find("A"));
    EXPECT_EQ(2, text.ReverseFind('\\'));
    // The only backslash byte here is a trail byte, so no backslash is found.
    EXPECT_EQ(-1, WideToCStringA(L"乗傾", 936).ReverseFind('\\'));
    EXPECT_EQ(3, text.Find(WideToCStringA(L"傾", 936)));
}

TEST(CStringTest, MidLeftRightClampToTheText)
{
    const CStringW text(L"阅卷扫描目录");
    const struct {
        int first;
        int count;
        const wchar_t* expected;
    } mids[] = {
        {0, 2, L"阅卷"}, {2, 2, L"扫描"}, {4, 10, L"目录"}, {-3, 2, L"阅卷"},
        {6, 1, L""},     {9, 1, L""},     {1, -1, L""},     {0, 6, L"阅卷扫描目录"},
    };
    // Mid clamps its arguments. A negative first becomes 0, and a count running past the end is
    // cut to what remains, two characters from 4. A first at or past the length 6, or a negative
    // count, gives an empty string.
    for (const auto& m : mids)
        EXPECT_EQ(m.expected, text.Mid(m.first, m.count)) << m.first << "," << m.count;

    EXPECT_EQ(L"扫描目录", text.Mid(2));
    EXPECT_EQ(L"", text.Mid(7));
    EXPECT_EQ(L"阅卷", text.Left(2));
    // Left and Right treat a negative count as zero and a count past the length as the whole text.
    EXPECT_EQ(L"", text.Left(-1));
    EXPECT_EQ(L"阅卷扫描目录", text.Left(99));
    EXPECT_EQ(L"目录", text.Right(2));
    EXPECT_EQ(L"", text.Right(-2));
    EXPECT_EQ(L"阅卷扫描目录", text.Right(99));
    EXPECT_EQ("start", CStringA("/projector/start").Right(5));
}

TEST(CStringTest, CompareAndJoin)
{
    EXPECT_EQ(0, CStringA("Projector").CompareNoCase("PROJECTOR"));
    EXPECT_NE(0, CStringA("Projector").Compare("projector"));
    EXPECT_GT(0, CStringA("a").Compare("b"));
    // A null argument compares as an empty string.
    EXPECT_EQ(0, CStringA("").Compare(nullptr));
    EXPECT_EQ(0, CStringW(L"阅卷").Compare(L"阅卷"));
    // Ignoring case leaves different Chinese characters distinct.
    EXPECT_NE(0, CStringW(L"阅卷").CompareNoCase(L"扫描"));
    EXPECT_TRUE(CStringW(L"a") < CStringW(L"b"));
    EXPECT_TRUE(CStringW(nullptr).IsEmpty());

    CStringW joined = L"Ombi" + CStringW(L"阅卷") + L"扫描" + L'目' + CStringW(L"录");
    EXPECT_EQ(L"Ombi阅卷扫描目录", joined);
    EXPECT_EQ(joined, L"Ombi阅卷扫描目录");
    EXPECT_TRUE(L"x" != joined);
    // Appending null changes nothing, and Append with a count of 1 takes only the backslash, so 10
    // characters become 11.
    joined += nullptr;
    joined.Append(L"\\abc", 1);
    EXPECT_EQ(L"Ombi阅卷扫描目录\\", joined);
    EXPECT_EQ(11, joined.GetLength());
    joined.Empty();
    EXPECT_TRUE(joined.IsEmpty());
    EXPECT_STREQ(L"", joined.GetString());
}

TEST(CStringTest, FormatFollowsMicrosoftRules)
{
    CStringW wide;
    // In a wide format, %s takes a wide string, %hs a narrow one, %I64d a 64-bit integer and %c a
    // wide character.
    wide.Format(L"%s|%hs|%I64d|%d|%08X|%c", L"阅卷", "path\\a.jpg", -1234567890123LL, 42, 0xBEEFu, L'目');
    EXPECT_EQ(L"阅卷|path\\a.jpg|-1234567890123|42|0000BEEF|目", wide);
    wide.AppendFormat(L"[%ls]", L"录");
    EXPECT_EQ(L"阅卷|path\\a.jpg|-1234567890123|42|0000BEEF|目[录]", wide);
    wide.Format(L"%s", L"");
    EXPECT_TRUE(wide.IsEmpty());

    CStringA narrow;
    // In a narrow format, %s is narrow and %ls is wide, the reverse of the wide case.
    narrow.Format("%s|%ls|%u", "ticket", L"abc", 7u);
    EXPECT_EQ("ticket|abc|7", narrow);

    // Longer than any fixed buffer.
    const std::wstring longText(5000, L'扫');
    wide.Format(L"<%s>", longText.c_str());
    // 5000 characters plus the two angle brackets give 5002, with the last one at index 5001.
    EXPECT_EQ(5002, wide.GetLength());
    EXPECT_EQ(L'>', wide[5001]);
}

TEST(CStringTest, ConversionThroughChosenCodePage)
{
    const struct {
        UINT codePage;
        const char* bytes;
    } cases[] = {
        {936, "\xD4\xC4\xBE\xED"},
        {CP_UTF8, "\xE9\x98\x85\xE5\x8D\xB7"},
        {CP_ACP, "\xD4\xC4\xBE\xED"},
    };
    for (const auto& c : cases) {
        const CStringA narrow = WideToCStringA(L"阅卷", c.codePage);
        // Each case must yield its listed bytes and convert back to the same text with the same
        // code page. The CP_ACP row expects the same bytes as the 936 row.
        EXPECT_EQ(c.bytes, narrow) << c.codePage;
        EXPECT_EQ(L"阅卷", MultiByteToCStringW(narrow, c.codePage)) << c.codePage;
    }
    // Empty input and null input both give an empty string.
    EXPECT_TRUE(WideToCStringA(L"", CP_UTF8).IsEmpty());
    EXPECT_TRUE(WideToCStringA(nullptr, CP_UTF8).IsEmpty());
    EXPECT_TRUE(MultiByteToCStringW(nullptr, CP_ACP).IsEmpty());
    // UTF-8 read as the ANSI code page is not the same text.
    EXPECT_NE(L"阅卷", MultiByteToCStringW("\xE9\x98\x85\xE5\x8D\xB7", 936));
}

}  // namespace
