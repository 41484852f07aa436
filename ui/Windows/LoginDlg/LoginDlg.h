// The sign-in window: the remembered accounts in a drop-down, the password box, the remember
// check box, the input checks, and the sign-in result that the controller sends back as
// WM_COMMAND with the error code. Closing it before a sign-in succeeded ends the program.
// Lives on the UI thread.
#pragma once

#include <string>

#include <soui/SHostWnd.h>

#include "ILoginController.h"
#include "UIHelpCallback/UIHelpCallback.h"

namespace soui {
class SComboView;
class EventCmd;
}  // namespace soui

class CUserAdapter;

class CLoginDlg : public soui::SHostWnd, public DelEditEvent {
public:
    // controller: where the sign-in goes; none when a subclass overrides the three ways to it.
    explicit CLoginDlg(ILoginController* controller = nullptr);
    ~CLoginDlg() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;

    // DelEditEvent: empties both boxes when the account box shows the deleted entry.
    HRESULT OnAccountDeleted(CStringW account) override;

    LRESULT OnInitDialog();
    void OnClose();
    // Checks the input and hands account and password to the controller.
    HRESULT Login();
    // 3: wrong account or password, 1: network failure; other codes change nothing.
    void OnLoginResult(int code);
    void ShowLoginButton();
    void OnAccountSelected(int selection);

    int GetSavePasswordFlag() const { return m_nSavePassWord; }
    int GetAutoLoginFlag() const { return m_nAutoLogin; }

protected:
    // Where the checked input goes: the controller's sign-in (UTF-8 texts).
    virtual HRESULT SubmitLogin(const std::string& account, const std::string& password);
    // Whether a sign-in has succeeded, and the way out when the window closes before one did.
    virtual bool IsSignedIn();
    virtual void ExitApplication();

private:
    bool OnLoginClick(soui::EventCmd* e);
    soui::SComboView* AccountBox() const;
    CUserAdapter* Adapter() const;
    void HideInputTips();
    void SetVisibleByName(const wchar_t* name, bool visible);
    void SetCheckByName(const wchar_t* name, int checked);
    int GetCheckByName(const wchar_t* name);

    ILoginController* m_controller;
    int m_nSavePassWord = 0;
    int m_nAutoLogin = 0;
};
