// The label client's command line as the marking client writes it, and the ways it goes wrong.
#include <gtest/gtest.h>

#include "CommandLineMgr.h"

namespace {

struct CommandLineCase {
    const wchar_t* text;
    const wchar_t* userName;
    const wchar_t* ticket;
    const wchar_t* headPhoto;
};

TEST(CommandLineTest, ReadsEachSwitchByTheRules)
{
    const CommandLineCase cases[] = {
        {L"-a teacher -u 王老师 -t TK-1 -h photo/u1.jpg", L"王老师", L"TK-1", L"photo/u1.jpg"},
        // A quoted name with a blank arrives whole; unquoted only its first word counts.
        {L"-u \"Wang Lao\" -t x", L"Wang Lao", L"x", L""},
        {L"-u Wang Lao -t x", L"Wang", L"x", L""},
        // A switch's value is the next argument, even one that looks like a switch.
        {L"-a -u x", L"", L"", L""},
        {L"-u -t -h p", L"-t", L"", L"p"},
        // Case and one dash do not matter; two dashes name no switch.
        {L"-T abc", L"", L"abc", L""},
        {L"T abc", L"", L"abc", L""},
        {L"--t abc", L"", L"", L""},
        {L"-\"U\" quoted", L"quoted", L"", L""},
        // The last of a repeated switch wins; a switch at the end keeps what was read before.
        {L"-u first -u second", L"second", L"", L""},
        {L"-h photo.png -h", L"", L"", L"photo.png"},
        {L"stray -x y -u name", L"name", L"", L""},
        {L"", L"", L"", L""},
    };
    CCommandLineMgr* commandLine = CCommandLineMgr::GetInstance();
    for (const CommandLineCase& c : cases) {
        // Values of an earlier parse never survive.
        commandLine->Parse(L"-u old -t old -h old");
        EXPECT_EQ(0, commandLine->Parse(c.text)) << c.text;
        EXPECT_EQ(c.userName, commandLine->GetUserName()) << c.text;
        EXPECT_EQ(c.ticket, commandLine->GetTicket()) << c.text;
        EXPECT_EQ(c.headPhoto, commandLine->GetHeadPhoto()) << c.text;
    }
    EXPECT_EQ(0, commandLine->Parse(nullptr));
    EXPECT_EQ(L"", commandLine->GetUserName());
}

TEST(CommandLineTest, NamesASwitchWithoutRegardToDashQuotesAndCase)
{
    struct {
        const wchar_t* argument;
        const wchar_t* name;
        bool matches;
    } const cases[] = {
        {L"a", L"a", true},   {L"-a", L"a", true},    {L"-A", L"a", true},     {L"--a", L"a", false},
        {L"\"a\"", L"a", true}, {L"-\"A\"", L"a", true}, {L"-ab", L"a", false}, {L"", L"a", false},
        {L"-", L"a", false},  {L"-u", L"a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, CCommandLineMgr::IsSwitch(c.argument, c.name)) << c.argument;
    EXPECT_FALSE(CCommandLineMgr::IsSwitch(nullptr, L"a"));
    EXPECT_FALSE(CCommandLineMgr::IsSwitch(L"-a", nullptr));
}

}  // namespace
