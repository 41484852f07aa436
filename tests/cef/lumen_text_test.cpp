// Where Lumenhost's text layout may break a line that has no spaces.
#include <cstdint>

#include <gtest/gtest.h>

extern "C" int lumen_break_between(uint32_t a, uint32_t b);

namespace {

TEST(LumenTextTest, LinesBreakBetweenIdeographsButNotInsideWordsOrBeforeClosingPunctuation)
{
    struct Case {
        uint32_t a, b;
        bool breaks;
    } cases[] = {
        {U'中', U'文', true},     // between two ideographs
        {U'a', U'中', true},      // between a letter and an ideograph
        {U'中', U'a', true},
        {U'a', U'b', false},      // inside a Latin word
        {U'1', U'2', false},
        {U'中', U'，', false},    // a comma never starts a line
        {U'字', U'。', false},    // nor a full stop
        {U'（', U'中', false},    // an opening bracket never ends one
        {U'《', U'书', false},
        {U'）', U'中', true},
        {U'가', U'나', true},     // hangul
        {U' ', U'中', false},     // spaces are break points of their own
        {0x20000, 0x20001, true}, // ideographs beyond the basic plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.breaks, lumen_break_between(c.a, c.b) != 0) << std::hex << c.a << " " << c.b;
}

}  // namespace
