/*
 * Runs the sign-in window. OnInitDialog fills the account drop-down, preselects the default user
 * and may sign in at once. Login trims and checks the input, swaps the sign-in button for a cancel
 * button and passes the UTF-8 texts to SubmitLogin. The controller answers with a WM_COMMAND whose
 * lParam is 0. OnLoginResult turns its code into an error text. Closing the window ends the
 * program unless IsSignedIn reports success.
 */
#include "LoginDlg/LoginDlg.h"
#include "TextEncoding.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <soui/SComboView.h>
#include <soui/SRichEdit.h>
#include <soui/STileView.h>

#include "LoginDlg/UserAdapter.h"
#include "UserStorage/UserStorageServiceImpl.h"

namespace {

const wchar_t kSourceName[] = L"LoginDlg\\LoginDlg";
const wchar_t kVersionText[] = L"1.8.8";
// Includes the ideographic space U+3000, so full-width blanks are trimmed as well.
const wchar_t kBlanks[] = L" \t\r\n\v\f\u3000";
const int kWrongPasswordCode = 3;
const int kNetworkFailureCode = 1;

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

CLoginDlg::CLoginDlg(ILoginController* controller) : soui::SHostWnd(L"LAYOUT:XML_MAINWND"), m_controller(controller)
{
    // Registers this window with UIEditCallback, to which the adapter reports deleted accounts.
    UIEditCallback::GetInstance()->SetTarget(this);
}

CLoginDlg::~CLoginDlg() = default;

BOOL CLoginDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                     DWORD mapId)
{
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return TRUE;
    case WM_CLOSE:
        result = 0;
        OnClose();
        return TRUE;
    case WM_SHOWWINDOW:
        result = 0;
        return TRUE;
    // Enter submits the form from anywhere in the window.
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            result = 0;
            Login();
            return TRUE;
        }
        break;
    // Clicks and focus loss hide the input tips; the message still goes on to the base class.
    case WM_LBUTTONDOWN:
    case WM_KILLFOCUS:
        HideInputTips();
        break;
    case WM_COMMAND:
        // The controller's sign-in result; commands of the native text boxes carry their window.
        if (lParam == 0) {
            result = 0;
            OnLoginResult(LOWORD(wParam));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

BOOL CLoginDlg::OnFireEvent(soui::EventArgs* e)
{
    const std::wstring& name = e->nameFrom;
    switch (e->GetID()) {
    case soui::EVT_CMD:
        if (name == L"btn_close") {
            OnClose();
        } else if (name == L"btn_min") {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        } else if (name == L"btn_cancel_login") {
            ShowLoginButton();
        } else if (name == L"btn_savepassword") {
            m_nSavePassWord = GetCheckByName(L"btn_savepassword");
        } else if (name == L"btn_autologin") {
            m_nAutoLogin = GetCheckByName(L"btn_autologin");
        } else {
            return FALSE;
        }
        return TRUE;
    case soui::EVT_CB_SELCHANGE:
        if (name != L"cbx_account")
            return FALSE;
        OnAccountSelected(static_cast<soui::EventCBSelChange*>(e)->nCurSel);
        return TRUE;
    case soui::EVT_RE_NOTIFY:
        if ((name == L"edit_password" || name == L"cbx_account") &&
            static_cast<soui::EventRENotify*>(e)->iNotify == EN_CHANGE) {
            HideInputTips();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

LRESULT CLoginDlg::OnInitDialog()
{
    if (soui::SComboView* combo = AccountBox()) {
        CUserAdapter* adapter = new CUserAdapter();
        if (combo->GetListView())
            combo->GetListView()->SetAdapter(adapter);
        CUserAdapter::Entry selected;
        int selection = 0;
        bool found = false;
        CComBSTR defaultUser;
        CUserStorageServiceImpl::GetInstance()->GetDefaultUser(&defaultUser);
        // The default user is matched case-insensitively. Without a match, selection stays 0 (the
        // first remembered account) and the check boxes and flags keep their state.
        if (defaultUser.Length() > 0) {
            for (int i = 0; i < adapter->getCount() && !found; ++i) {
                if (adapter->GetEntry(i, selected) && _wcsicmp(selected.account.c_str(), defaultUser.m_str) == 0) {
                    selection = i;
                    found = true;
                }
            }
        }
        adapter->Release();
        // The selection fills the password box as a selection by the teacher does.
        combo->SetCurSel(selection);
        if (found) {
            SetCheckByName(L"btn_savepassword", selected.savePassword);
            SetCheckByName(L"btn_autologin", selected.autoLogin);
            m_nSavePassWord = selected.savePassword ? 1 : 0;
            m_nAutoLogin = selected.autoLogin ? 1 : 0;
        }
        // ENM_CHANGE makes the rich edits send EN_CHANGE, which OnFireEvent uses to hide the input
        // tips while the teacher types.
        if (soui::SRichEdit* edit = combo->GetEditCtrl())
            edit->SetEventMask(edit->GetEventMask() | ENM_CHANGE);
    }
    if (soui::SRichEdit* password = FindChildByName2<soui::SRichEdit>(L"edit_password"))
        password->SetEventMask(password->GetEventMask() | ENM_CHANGE);
    if (soui::SWindow* login = FindChildByName(L"btn_login"))
        login->SubscribeEvent(soui::EVT_CMD, soui::Subscriber(&CLoginDlg::OnLoginClick, this));

    // m_nAutoLogin is only set above when the default user was found, so the immediate sign-in
    // uses that account.
    if (m_nAutoLogin)
        Login();

    if (soui::SWindow* version = FindChildByName(L"text_version"))
        version->SetWindowText(kVersionText);
    return 0;
}

bool CLoginDlg::OnLoginClick(soui::EventCmd*)
{
    Login();
    return true;
}

// Fills the entry's stored password and save-password box; the auto-login box is left as it was. A
// negative selection, such as -1 after a deletion clears it, does nothing.
void CLoginDlg::OnAccountSelected(int selection)
{
    CUserAdapter* adapter = Adapter();
    CUserAdapter::Entry entry;
    if (selection < 0 || !adapter || !adapter->GetEntry(selection, entry))
        return;
    if (soui::SWindow* password = FindChildByName(L"edit_password"))
        password->SetWindowText(entry.password);
    SetCheckByName(L"btn_savepassword", entry.savePassword);
}

HRESULT CLoginDlg::Login()
{
    soui::SComboView* combo = AccountBox();
    soui::SWindow* passwordBox = FindChildByName(L"edit_password");
    if (!combo || !passwordBox) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"combo && passwordBox", L"no account or password box");
        return E_FAIL;
    }
    HideInputTips();

    // A selected entry signs in with its stored account (the box shows its name), unless the
    // teacher has typed over the name since.
    std::wstring account = combo->GetWindowText();
    CUserAdapter::Entry entry;
    CUserAdapter* adapter = Adapter();
    if (combo->GetCurSel() >= 0 && adapter && adapter->GetEntry(combo->GetCurSel(), entry) && account == entry.name)
        account = entry.account;
    account = Trim(account);
    // Blanks can belong to a password: it is sent as typed.
    const std::wstring password = passwordBox->GetWindowText();

    if (account.empty()) {
        SetVisibleByName(L"text_error_account", true);
        return 0;
    }
    // Backslashes and quotes in the account are refused before any request is made.
    if (account.find_first_of(L"\\'\"") != std::wstring::npos) {
        SetVisibleByName(L"text_invalid_account", true);
        return 0;
    }
    // Only the check uses a trimmed copy; the password is sent as typed.
    if (Trim(password).empty()) {
        SetVisibleByName(L"text_error_password", true);
        return 0;
    }

    // ShowLoginButton undoes this swap on cancel or on a failed result.
    SetVisibleByName(L"btn_login", false);
    SetVisibleByName(L"btn_cancel_login", true);

    m_nSavePassWord = GetCheckByName(L"btn_savepassword");
    m_nAutoLogin = GetCheckByName(L"btn_autologin");
    // The storage service receives the flags as the check boxes show them at submission.
    CUserStorageServiceImpl* store = CUserStorageServiceImpl::GetInstance();
    store->m_nSavePassWord = m_nSavePassWord;
    store->m_nAutoLogin = m_nAutoLogin;

    // Returns the controller's result. The input errors above return 0, the same value as S_OK.
    return SubmitLogin(WideToUtf8(account), WideToUtf8(password));
}

// Only codes 3 and 1 show a text and restore the sign-in button. Any other code returns early and
// leaves the buttons as they are.
void CLoginDlg::OnLoginResult(int code)
{
    const wchar_t* text = nullptr;
    if (code == kWrongPasswordCode)
        text = L"用户名密码错误，请输入正确的用户名密码！！";
    else if (code == kNetworkFailureCode)
        text = L"网络异常，请检查网络情况！！";
    else
        return;
    if (soui::SWindow* tip = FindChildByName(L"text_error_tip")) {
        tip->SetWindowText(text);
        tip->SetAttribute(L"show", L"true");
        tip->SetVisible(TRUE, TRUE);
    } else {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"text_error_tip", L"no result text");
    }
    ShowLoginButton();
}

void CLoginDlg::ShowLoginButton()
{
    SetVisibleByName(L"btn_login", true);
    SetVisibleByName(L"btn_cancel_login", false);
}

// The window is hidden and destroyed first. ExitApplication runs only when no sign-in succeeded,
// so closing after success keeps the program running.
void CLoginDlg::OnClose()
{
    AnimateHostWindow(200, AW_HIDE | AW_CENTER);
    DestroyWindow();
    if (!IsSignedIn())
        ExitApplication();
}

// Compares the deleted entry's name exactly with the text of "edit_account". Both boxes are
// emptied only on a match. Always returns 0.
HRESULT CLoginDlg::OnAccountDeleted(CStringW account)
{
    soui::SWindow* accountBox = FindChildByName(L"edit_account");
    if (!accountBox || accountBox->GetWindowText() != account.GetString())
        return 0;
    accountBox->SetWindowText(std::wstring());
    if (soui::SWindow* password = FindChildByName(L"edit_password"))
        password->SetWindowText(std::wstring());
    return 0;
}

// Without a controller the sign-in cannot be sent and E_FAIL is returned.
HRESULT CLoginDlg::SubmitLogin(const std::string& account, const std::string& password)
{
    return m_controller ? m_controller->Login(account, password) : E_FAIL;
}

bool CLoginDlg::IsSignedIn() { return m_controller && m_controller->IsLoggedIn(); }

void CLoginDlg::ExitApplication()
{
    if (m_controller)
        m_controller->ExitApplication();
}

soui::SComboView* CLoginDlg::AccountBox() const { return FindChildByName2<soui::SComboView>(L"cbx_account"); }

// The cast relies on the list's adapter being the CUserAdapter set in OnInitDialog.
CUserAdapter* CLoginDlg::Adapter() const
{
    soui::SComboView* combo = AccountBox();
    soui::STileView* list = combo ? combo->GetListView() : nullptr;
    return list ? static_cast<CUserAdapter*>(list->GetAdapter()) : nullptr;
}

void CLoginDlg::HideInputTips()
{
    SetVisibleByName(L"text_error_account", false);
    SetVisibleByName(L"text_error_password", false);
    SetVisibleByName(L"text_invalid_account", false);
}

// Calls SetVisible, with an immediate redraw, only when the state changes. A missing control is
// reported and ignored.
void CLoginDlg::SetVisibleByName(const wchar_t* name, bool visible)
{
    soui::SWindow* window = FindChildByName(name);
    if (!window) {
        QuarneBase::AssertOut(kSourceName, __LINE__, name, L"no such control");
        return;
    }
    if ((window->IsVisible(FALSE) != FALSE) != visible)
        window->SetVisible(visible ? TRUE : FALSE, TRUE);
}

void CLoginDlg::SetCheckByName(const wchar_t* name, int checked)
{
    soui::SWindow* box = FindChildByName(name);
    if (!box) {
        QuarneBase::AssertOut(kSourceName, __LINE__, name, L"no such check box");
        return;
    }
    box->SetCheck(checked ? TRUE : FALSE);
}

// A missing check box reads as unchecked.
int CLoginDlg::GetCheckByName(const wchar_t* name)
{
    soui::SWindow* box = FindChildByName(name);
    if (!box) {
        QuarneBase::AssertOut(kSourceName, __LINE__, name, L"no such check box");
        return 0;
    }
    return box->IsChecked() ? 1 : 0;
}
