// The sign-in window: the input checks and their texts, what is sent for a typed and for a
// remembered account, the result codes, Enter, automatic sign-in, deleting remembered accounts
// and closing before a sign-in.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <soui/SComboView.h>
#include <soui/SProbe.h>
#include <soui/SRichEdit.h>
#include <soui/STileView.h>

#include "ControllerTestSupport.h"
#include "LoginDlg/UserAdapter.h"
#include "LoginTestSupport.h"
#include "UserStorage/UserStorageServiceImpl.h"

namespace {

// The three input tips; each input case expects at most one of them to be shown.
const wchar_t* const kInputTips[] = {L"text_error_account", L"text_invalid_account", L"text_error_password"};

soui::SComboView* AccountBox(TestLoginDlg* window) { return window->FindChildByName2<soui::SComboView>(L"cbx_account"); }

// An ASSERT inside a void helper returns only from the helper; the calling test goes on after a
// fatal failure here.
void Type(TestLoginDlg* window, const std::wstring& account, const std::wstring& password)
{
    ASSERT_TRUE(soui::SProbe::SetText(window, L"edit_account", account));
    ASSERT_TRUE(soui::SProbe::SetText(window, L"edit_password", password));
}

// The command event is what a click delivers; TestLoginDlg records the submission instead of
// sending it.
void ClickLogin(TestLoginDlg* window) { ASSERT_TRUE(soui::SProbe::FireEvent(window, L"btn_login", soui::EVT_CMD)); }

// Fires the delete button of a list entry as a click on it does.
void DeleteEntry(TestLoginDlg* window, int position)
{
    soui::STileView* list = AccountBox(window)->GetListView();
    ASSERT_NE(nullptr, list);
    soui::SItemPanel* item = list->GetItemPanel(position);
    ASSERT_NE(nullptr, item);
    soui::SWindow* button = item->FindChildByID(4);
    ASSERT_NE(nullptr, button);
    // Runs the button's command directly, without mouse input.
    button->FireCommand();
}

class LoginWindow : public ::testing::Test {
protected:
    // Every test starts with an empty store, so remembered accounts from one test never show up in
    // the next.
    void SetUp() override { UseFreshAccountStore(); }
};

struct InputCase {
    const wchar_t* account;
    const wchar_t* password;
    const wchar_t* tip;  // null: the sign-in is sent
};

TEST_F(LoginWindow, InputChecksShowTheirTipAndSendNothing)
{
    // Blank or whitespace-only accounts get the account tip; an account holding a single quote, a
    // double quote or a backslash gets the invalid-account tip; a blank or whitespace-only
    // password gets the password tip.
    const InputCase cases[] = {
        {L"", L"secret", L"text_error_account"},
        {L"   ", L"secret", L"text_error_account"},
        {L"o'neil", L"secret", L"text_invalid_account"},
        {L"say\"hi", L"secret", L"text_invalid_account"},
        {L"back\\slash", L"secret", L"text_invalid_account"},
        {L"teacher", L"", L"text_error_password"},
        {L"teacher", L"   ", L"text_error_password"},
    };
    for (const InputCase& input : cases) {
        SCOPED_TRACE(testing::Message() << "account \"" << input.account << "\" password \"" << input.password << "\"");
        // A new window for each row, so a tip shown by one row cannot carry over to the next.
        auto window = OpenLoginWindow();
        ASSERT_TRUE(window);
        Type(window.get(), input.account, input.password);
        ClickLogin(window.get());
        for (const wchar_t* tip : kInputTips)
            EXPECT_EQ(wcscmp(tip, input.tip) == 0, IsShown(window.get(), tip)) << tip;
        EXPECT_TRUE(window->submissions.empty());
        // No sign-in started, so the sign-in button stays and the cancel button stays hidden.
        EXPECT_TRUE(IsShown(window.get(), L"btn_login"));
        EXPECT_FALSE(IsShown(window.get(), L"btn_cancel_login"));
        window->DestroyWindow();
    }
}

TEST_F(LoginWindow, TipTextsAreTheProgramOnes)
{
    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(L"请输入帐号后再登录", TextOf(window.get(), L"text_error_account"));
    EXPECT_EQ(L"请输入正确的账号", TextOf(window.get(), L"text_invalid_account"));
    EXPECT_EQ(L"请输入密码后再登录", TextOf(window.get(), L"text_error_password"));
    EXPECT_EQ(L"立即登录", TextOf(window.get(), L"btn_login"));
    EXPECT_EQ(L"取消", TextOf(window.get(), L"btn_cancel_login"));
    // The version text and the 598 x 418 size; the sign-in driver and the result tests find the
    // main windows by this size.
    EXPECT_EQ(L"1.8.8", TextOf(window.get(), L"text_version"));
    RECT rect = {};
    GetWindowRect(window->m_hWnd, &rect);
    EXPECT_EQ(598, rect.right - rect.left);
    EXPECT_EQ(418, rect.bottom - rect.top);
    window->DestroyWindow();
}

TEST_F(LoginWindow, TypedAccountIsTrimmedAndThePasswordSentAsTyped)
{
    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    // Leading spaces and a trailing tab around the account must be dropped, while the password
    // keeps its spaces.
    Type(window.get(), L"  王老师@ombi \t", L" pass word ");
    ClickLogin(window.get());
    ASSERT_EQ(1u, window->submissions.size());
    // The account arrives trimmed and as UTF-8 bytes.
    EXPECT_EQ("\xE7\x8E\x8B\xE8\x80\x81\xE5\xB8\x88@ombi", window->submissions[0].account);
    EXPECT_EQ(" pass word ", window->submissions[0].password);
    // Once submitted, the sign-in button gives way to the cancel button.
    EXPECT_FALSE(IsShown(window.get(), L"btn_login"));
    EXPECT_TRUE(IsShown(window.get(), L"btn_cancel_login"));

    // Cancel brings the sign-in button back; the request already sent is not withdrawn.
    ASSERT_TRUE(soui::SProbe::FireEvent(window.get(), L"btn_cancel_login", soui::EVT_CMD));
    EXPECT_TRUE(IsShown(window.get(), L"btn_login"));
    EXPECT_FALSE(IsShown(window.get(), L"btn_cancel_login"));
    window->DestroyWindow();
}

TEST_F(LoginWindow, EnterInEitherBoxSignsIn)
{
    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    Type(window.get(), L"teacher", L"ombi1880");
    for (const wchar_t* box : {L"edit_account", L"edit_password"}) {
        auto* edit = window->FindChildByName2<soui::SRichEdit>(box);
        ASSERT_NE(nullptr, edit);
        ASSERT_NE(nullptr, edit->GetEditHwnd());
        // Enter is sent to each box's native edit window, so the message goes through the same
        // path as a key press.
        SendMessageW(edit->GetEditHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    }
    // Each Enter makes one submission; the second one is checked.
    ASSERT_EQ(2u, window->submissions.size());
    EXPECT_EQ("teacher", window->submissions[1].account);
    EXPECT_EQ("ombi1880", window->submissions[1].password);
    window->DestroyWindow();
}

TEST_F(LoginWindow, DefaultAccountIsSelectedWithItsPasswordAndSignsInWithItsAccount)
{
    SaveAccount(1, L"first@ombi", L"李老师", L"one", 1, 0);
    SaveAccount(2, L"Second@Ombi", L"王老师", L"two", 1, 0);
    // The default is named in a different case from the saved account, and the test expects it to
    // be found; it was saved second, so it is entry 1.
    CUserStorageServiceImpl::GetInstance()->SetDefaultUser(CComBSTR(L"second@ombi"));

    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(1, AccountBox(window.get())->GetCurSel());
    // The box shows the saved name, while the submission below carries the saved account, not that
    // name.
    EXPECT_EQ(L"王老师", TextOf(window.get(), L"edit_account"));
    EXPECT_EQ(L"two", TextOf(window.get(), L"edit_password"));
    EXPECT_TRUE(window->FindChildByName(L"btn_savepassword")->IsChecked());

    ClickLogin(window.get());
    ASSERT_EQ(1u, window->submissions.size());
    EXPECT_EQ("Second@Ombi", window->submissions[0].account);
    EXPECT_EQ("two", window->submissions[0].password);
    // Signing in with a remembered entry leaves the store's save-password flag at 1.
    EXPECT_EQ(1, CUserStorageServiceImpl::GetInstance()->m_nSavePassWord);

    // Typing over the shown name signs in with what was typed.
    ASSERT_TRUE(soui::SProbe::SetText(window.get(), L"edit_account", L"other@ombi"));
    // The first click left the window signing in with the sign-in button hidden, so cancel comes
    // first; its result is not asserted.
    soui::SProbe::FireEvent(window.get(), L"btn_cancel_login", soui::EVT_CMD);
    ClickLogin(window.get());
    ASSERT_EQ(2u, window->submissions.size());
    EXPECT_EQ("other@ombi", window->submissions[1].account);
    window->DestroyWindow();
}

TEST_F(LoginWindow, SelectingAnEntryFillsItsPasswordAndRememberFlag)
{
    // The first account is saved with no password and without the remember flag, so selecting it
    // must empty the password box and clear the check.
    SaveAccount(1, L"first@ombi", L"李老师", L"", 0, 0);
    SaveAccount(2, L"second@ombi", L"王老师", L"two", 1, 0);
    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(soui::SProbe::Select(window.get(), L"cbx_account", 0));
    EXPECT_EQ(L"", TextOf(window.get(), L"edit_password"));
    EXPECT_FALSE(window->FindChildByName(L"btn_savepassword")->IsChecked());
    ASSERT_TRUE(soui::SProbe::Select(window.get(), L"cbx_account", 1));
    EXPECT_EQ(L"two", TextOf(window.get(), L"edit_password"));
    EXPECT_TRUE(window->FindChildByName(L"btn_savepassword")->IsChecked());
    window->DestroyWindow();
}

TEST_F(LoginWindow, AutomaticSignInRunsOnceAtStart)
{
    SaveAccount(7, L"auto@ombi", L"赵老师", L"auto-pass", 1, 1);
    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    // The automatic sign-in happens only once messages are pumped, so the check waits for that
    // pump.
    PumpUI(100);
    ASSERT_EQ(1u, window->submissions.size());
    EXPECT_EQ("auto@ombi", window->submissions[0].account);
    EXPECT_EQ("auto-pass", window->submissions[0].password);
    // The automatic sign-in puts the window in its signing-in state, like a click.
    EXPECT_TRUE(IsShown(window.get(), L"btn_cancel_login"));
    window->DestroyWindow();
}

struct ResultCase {
    int code;
    const wchar_t* text;  // null: the window does not change
};

TEST_F(LoginWindow, ResultCodesShowTheirTextOrChangeNothing)
{
    const ResultCase cases[] = {
        {3, L"用户名密码错误，请输入正确的用户名密码！！"},
        {1, L"网络异常，请检查网络情况！！"},
        {5, nullptr},
        {0, nullptr},
    };
    for (const ResultCase& result : cases) {
        SCOPED_TRACE(result.code);
        auto window = OpenLoginWindow();
        ASSERT_TRUE(window);
        Type(window.get(), L"teacher", L"wrong");
        ClickLogin(window.get());
        // The result code reaches the window as a WM_COMMAND with the code in wParam; codes 3 and
        // 1 show their text and bring the sign-in button back, while 5 and 0 leave the window
        // signing in.
        window->SendMessage(WM_COMMAND, static_cast<WPARAM>(result.code), 0);
        if (result.text) {
            EXPECT_TRUE(IsShown(window.get(), L"text_error_tip"));
            EXPECT_EQ(result.text, TextOf(window.get(), L"text_error_tip"));
            EXPECT_TRUE(IsShown(window.get(), L"btn_login"));
            EXPECT_FALSE(IsShown(window.get(), L"btn_cancel_login"));
        } else {
            EXPECT_FALSE(IsShown(window.get(), L"text_error_tip"));
            EXPECT_FALSE(IsShown(window.get(), L"btn_login"));
            EXPECT_TRUE(IsShown(window.get(), L"btn_cancel_login"));
        }
        // No result code closes the window.
        EXPECT_TRUE(window->IsWindow());
        window->DestroyWindow();
    }
}

TEST_F(LoginWindow, DeletingTheShownEntryEmptiesTheBoxesAndTheSelection)
{
    SaveAccount(1, L"first@ombi", L"李老师", L"one", 1, 0);
    SaveAccount(2, L"second@ombi", L"王老师", L"two", 1, 0);
    SaveAccount(3, L"third@ombi", L"张老师", L"three", 1, 0);
    auto window = OpenLoginWindow();
    ASSERT_TRUE(window);
    // Selects the third saved entry, at position 2.
    ASSERT_TRUE(soui::SProbe::Select(window.get(), L"cbx_account", 2));
    ASSERT_EQ(L"张老师", TextOf(window.get(), L"edit_account"));

    // Another entry: the boxes stay, the selection follows its entry.
    DeleteEntry(window.get(), 0);
    // Pumped so that updates from the delete that are handled through messages have run before the
    // checks.
    PumpUI(20);
    EXPECT_EQ(L"张老师", TextOf(window.get(), L"edit_account"));
    EXPECT_EQ(L"three", TextOf(window.get(), L"edit_password"));
    // Removing the entry at position 0 moves the shown entry from position 2 to position 1.
    EXPECT_EQ(1, AccountBox(window.get())->GetCurSel());
    // The list's adapter is cast to CUserAdapter to read how many entries it holds.
    CUserAdapter* adapter = static_cast<CUserAdapter*>(AccountBox(window.get())->GetListView()->GetAdapter());
    EXPECT_EQ(2, adapter->getCount());

    // The shown entry: both boxes are emptied and nothing stays selected.
    DeleteEntry(window.get(), 1);
    PumpUI(20);
    EXPECT_EQ(L"", TextOf(window.get(), L"edit_account"));
    EXPECT_EQ(L"", TextOf(window.get(), L"edit_password"));
    EXPECT_EQ(-1, AccountBox(window.get())->GetCurSel());
    EXPECT_EQ(1, adapter->getCount());

    CComPtr<IGeneralArray> users;
    // The store keeps one of the three users, so both deletes reached the stored accounts too.
    ASSERT_EQ(S_OK, CUserStorageServiceImpl::GetInstance()->ListUsers(&users));
    ULONG count = 0;
    users->GetCount(&count);
    EXPECT_EQ(1u, count);

    // A typed account is what is sent now.
    Type(window.get(), L"new@ombi", L"pw");
    ClickLogin(window.get());
    // Only one submission is recorded, because nothing was sent earlier in this test.
    ASSERT_EQ(1u, window->submissions.size());
    EXPECT_EQ("new@ombi", window->submissions[0].account);
    window->DestroyWindow();
}

TEST_F(LoginWindow, ClosingBeforeASignInEndsTheProgramAndAfterOneDoesNot)
{
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn);
        auto window = OpenLoginWindow();
        ASSERT_TRUE(window);
        // Set before closing, since the window reads IsSignedIn when it is closed.
        window->signedIn = signedIn;
        ASSERT_TRUE(soui::SProbe::FireEvent(window.get(), L"btn_close", soui::EVT_CMD));
        PumpUI(20);
        // The window is destroyed in both cases; only the exit count depends on the sign-in.
        EXPECT_FALSE(window->IsWindow());
        EXPECT_EQ(signedIn ? 0 : 1, window->exits);
    }
}

}  // namespace
