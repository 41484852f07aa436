/*
 * Checks SplitString, which appends to an output vector the non-empty pieces of a text found
 * between occurrences of a separator and keeps their order. An empty text or an empty separator
 * gives E_FAIL and leaves the vector as it was. Under code page 936 a double-byte character is
 * taken whole, so a separator byte inside it does not split.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IDLImpl/HttpServer/SplitString.h"

namespace {

// Converts to std::string so gtest can compare whole vectors and print both sides when they
// differ.
std::vector<std::string> Texts(const std::vector<CStringA>& pieces)
{
    std::vector<std::string> texts;
    for (const CStringA& piece : pieces)
        texts.push_back(piece.GetString());
    return texts;
}

}  // namespace

TEST(SplitString, KeepsTheNonEmptyPiecesInOrder)
{
    typedef std::vector<std::string> Pieces;
    const struct {
        const char* text;
        const char* separator;
        Pieces pieces;
    } cases[] = {
        {"/projector/start", "/", {"projector", "start"}},
        {"//projector//start//", "/", {"projector", "start"}},
        {"projector", "/", {"projector"}},
        {"/", "/", {}},
        {"a::b:::c", "::", {"a", "b", ":c"}},
        {"/projector/start/x", "/", {"projector", "start", "x"}},
    };
    // In "a::b:::c" the scan takes "::" from the left, so ":::" yields one separator and leaves
    // ":c" as the last piece.
    for (const auto& c : cases) {
        std::vector<CStringA> out;
        EXPECT_EQ(S_OK, SplitString(c.text, out, c.separator)) << c.text;
        EXPECT_EQ(c.pieces, Texts(out)) << c.text;
    }
}

TEST(SplitString, EmptyTextOrSeparatorFailsAndAppendsNothing)
{
    // The vector starts non-empty, which shows that the failing calls append nothing and that a
    // good call appends after the existing entries instead of replacing them.
    std::vector<CStringA> out{"kept"};
    EXPECT_EQ(E_FAIL, SplitString("", out, "/"));
    EXPECT_EQ(E_FAIL, SplitString("/a/b", out, ""));
    EXPECT_EQ(S_OK, SplitString("a/b", out, "/"));
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "b"}), Texts(out));
}

TEST(SplitString, NeverMatchesTheTrailByteOfADoubleByteCharacter)
{
    if (GetACP() != 936)
        GTEST_SKIP() << "needs the ANSI code page 936";
    // 0x95 0x5C is one character in code page 936; its second byte is a backslash.
    std::vector<CStringA> out;
    // The text is one double-byte character whose trail byte equals the separator, then a real
    // backslash, then "b"; only the real backslash splits.
    EXPECT_EQ(S_OK, SplitString("\x95\x5C\\b", out, "\\"));
    EXPECT_EQ((std::vector<std::string>{"\x95\x5C", "b"}), Texts(out));
}
