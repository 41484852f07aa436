// Web pages: only http and https addresses reach the browser, the second attempt runs only when
// the shell reports a failure, and the plan's results page opens from the result page.
#include <gtest/gtest.h>

#include "OperationTestSupport.h"

// Each case clears the call log first, so the count after OpenWebPage is the number of launches
// that one address caused: one when it is opened, none when it is refused.
TEST(WebPages, OnlyWebAddressesAreOpened)
{
    TestDialogs().Reset();
    struct Case {
        const char* url;
        bool opened;
    };
    // The cases expect the scheme to match regardless of case, a scheme with no host to be
    // refused, any quote, space, line break or delete character to be refused, and non-ASCII
    // characters in the path to pass.
    const Case cases[] = {
        {"", false},
        {"https://static.test/pages/help/help.html?class=how-to-arrangement-work", true},
        {"HTTP://www.test/", true},
        {"http://", false},
        {"file:///C:/windows/system32/calc.exe", false},
        {"C:\\windows\\system32\\calc.exe", false},
        {"javascript:alert(1)", false},
        {"www.test/plan", false},
        {"http://www.test/\" C:\\windows\\system32\\calc.exe", false},
        {"http://www.test/a b", false},
        {"http://www.test/\r\nx", false},
        {"http://www.test/\x7f", false},
        {"https://www.test/计划?id=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TestDialogs().calls.clear();
        EXPECT_EQ(c.opened, COperationDlg::OpenWebPage(c.url));
        EXPECT_EQ(c.opened ? 1u : 0u, TestDialogs().calls.size());
    }
    TestDialogs().calls.clear();
    COperationDlg::OpenWebPage("https://www.test/计划?id=1");
    // The address reaches the shell unchanged, with its non-ASCII characters intact, and
    // iexplore.exe is the program opened.
    const std::vector<std::wstring> expected = {L"ShellExecute|open|iexplore.exe|https://www.test/计划?id=1|5"};
    EXPECT_EQ(expected, TestDialogs().calls);
}

TEST(WebPages, ExplorerIsTriedOnlyWhenTheShellFails)
{
    TestDialogs().Reset();
    // Success leaves no second window, whatever the thread's last error says.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(COperationDlg::OpenWebPage("http://www.test/"));
    EXPECT_EQ(1u, TestDialogs().calls.size());

    TestDialogs().calls.clear();
    // A shell failure code makes OpenWebPage fall back to explorer.exe with the address in quotes,
    // and it still reports success.
    TestDialogs().shellExecuteResult = SE_ERR_FNF;
    EXPECT_TRUE(COperationDlg::OpenWebPage("http://www.test/"));
    const std::vector<std::wstring> expected = {
        L"ShellExecute|open|iexplore.exe|http://www.test/|5",
        L"CreateProcess|explorer.exe \"http://www.test/\"|" + std::to_wstring(CREATE_NEW_CONSOLE) + L"|" +
            std::to_wstring(SW_SHOWNORMAL)};
    EXPECT_EQ(expected, TestDialogs().calls);
    // When the shell and the new process both fail, nothing is opened and the result is false.
    TestDialogs().createProcessResult = false;
    EXPECT_FALSE(COperationDlg::OpenWebPage("http://www.test/"));
    // Restores the default stub results so that later tests see a working shell and process
    // creation.
    TestDialogs().Reset();
}
