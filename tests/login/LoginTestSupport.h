// Shared pieces of the sign-in tests: records, a fresh account store, a sign-in window whose
// submissions and exits are recorded, and sink calls made from a thread of their own.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <atl/atl.h>
#include <QuarneBase/IDataStruct.h>

#include "LoginDlg/LoginDlg.h"

CComPtr<IDataStruct> NewRecord();

// Points the account store at a new, empty users.db.
void UseFreshAccountStore();
// Saves an account as a successful sign-in would, with the two remembered flags.
void SaveAccount(LONGLONG id, const std::wstring& account, const std::wstring& name, const std::wstring& password,
                 int savePassword, int autoLogin);

struct Submission {
    std::string account;
    std::string password;
};

// The sign-in window with its way to the controller replaced by a record.
class TestLoginDlg : public CLoginDlg {
public:
    std::vector<Submission> submissions;
    int exits = 0;
    bool signedIn = false;

protected:
    HRESULT SubmitLogin(const std::string& account, const std::string& password) override
    {
        submissions.push_back({account, password});
        return 0;
    }
    bool IsSignedIn() override { return signedIn; }
    void ExitApplication() override { ++exits; }
};

// Creates, initialises and shows the window as the controller does.
std::unique_ptr<TestLoginDlg> OpenLoginWindow();

// Runs work on a new thread while the UI thread goes on handling messages, until it has ended.
void RunOnOtherThread(const std::function<void()>& work);

std::wstring TextOf(soui::SHostWnd* host, const wchar_t* name);
bool IsShown(soui::SHostWnd* host, const wchar_t* name);
