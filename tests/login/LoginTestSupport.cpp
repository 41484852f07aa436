/*
 * Helpers for the sign-in tests: building records, pointing the singleton account store at a new
 * file, saving accounts with their remembered flags, opening a recording sign-in window, running
 * sink calls off the UI thread, and reading widgets by name. RunOnOtherThread keeps pumping UI
 * messages while the work runs.
 */
#include <winsock2.h>

#include "LoginTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <QuarneBase/QuarneBaseApi.h>

#include "ControllerTestSupport.h"
#include "TestFiles.h"
#include "UserStorage/UserStorageServiceImpl.h"

CComPtr<IDataStruct> NewRecord()
{
    CComPtr<IDataStruct> record;
    // The result of the creation call is not checked, so callers get a null pointer if creation
    // fails.
    QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&record));
    return record;
}

void UseFreshAccountStore()
{
    CUserStorageServiceImpl* store = CUserStorageServiceImpl::GetInstance();
    // The store is a process-wide singleton, so it is closed and reopened on a new temporary
    // folder; accounts saved by earlier tests are not seen.
    store->Close();
    const std::wstring folder = MakeTempFolder(L"login-store");
    ASSERT_EQ(S_OK, store->OpenFile(folder + L"\\users.db"));
}

void SaveAccount(LONGLONG id, const std::wstring& account, const std::wstring& name, const std::wstring& password,
                 int savePassword, int autoLogin)
{
    CUserStorageServiceImpl* store = CUserStorageServiceImpl::GetInstance();
    CComPtr<IDataStruct> user = NewRecord();
    user->SetInt64(L"id", id);
    user->SetString(L"account", account.c_str());
    user->SetString(L"password", password.c_str());
    user->SetString(L"name", name.c_str());
    user->SetString(L"head", L"photo/teacher.png");
    // The two flags are fields of the store, not of the record, so they are set before SaveUser
    // for this save to use them.
    store->m_nSavePassWord = savePassword;
    store->m_nAutoLogin = autoLogin;
    ASSERT_EQ(S_OK, store->SaveUser(user));
}

std::unique_ptr<TestLoginDlg> OpenLoginWindow()
{
    // The controller is started before the window is created, as it is in the program.
    StartController();
    auto window = std::make_unique<TestLoginDlg>();
    if (!window->Create(nullptr, 0, 0, 0, 0))
        return nullptr;
    // WM_INITDIALOG is sent directly, so the window's initialisation has run when this function
    // returns.
    window->SendMessage(WM_INITDIALOG);
    // Shown without activation, so the test window does not take the focus.
    window->ShowWindow(SW_SHOWNOACTIVATE);
    return window;
}

void RunOnOtherThread(const std::function<void()>& work)
{
    // Manual-reset event, created unsignalled; SetEvent in the thread leaves it signalled for the
    // polling loop.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread([&] {
        work();
        SetEvent(done);
    });
    // Polls with a zero timeout and pumps between polls, so messages the work sends or posts to
    // the UI thread are handled; blocking in join here could wait forever on work that waits for
    // the UI thread.
    while (WaitForSingleObject(done, 0) != WAIT_OBJECT_0)
        PumpUI(20);
    thread.join();
    CloseHandle(done);
    // A last pump handles messages posted just before the work ended.
    PumpUI(20);
}

std::wstring TextOf(soui::SHostWnd* host, const wchar_t* name)
{
    soui::SWindow* window = host->FindChildByName(name);
    // A missing widget yields "<missing name>", so a text comparison fails with a readable value
    // instead of dereferencing null.
    return window ? window->GetWindowText() : L"<missing " + std::wstring(name) + L">";
}

bool IsShown(soui::SHostWnd* host, const wchar_t* name)
{
    soui::SWindow* window = host->FindChildByName(name);
    // A widget that cannot be found counts as not shown.
    return window && window->IsVisible(FALSE);
}
