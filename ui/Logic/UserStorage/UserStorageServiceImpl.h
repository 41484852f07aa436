// The accounts with which the teacher has signed in on this computer, kept in users.db in the
// program folder so that the sign-in window can offer them again. Passwords are stored RC4-encrypted
// and only when the teacher asked to remember them.
//
// Database errors never leave the store as exceptions: they are logged and answered with E_FAIL.
// The UI thread and the thread that reports the sign-in share the store; one lock keeps their calls
// apart.
#pragma once

#include <memory>
#include <string>

#include <windows.h>
#include <oleauto.h>

#include <QuarneBase/IDataStruct.h>
#include <atl/CComThreadModel.h>

class CppSQLite3DB;
class CppSQLite3Query;

class CUserStorageServiceImpl {
public:
    static CUserStorageServiceImpl* GetInstance();

    // A store that waits busyTimeoutMs for a database another connection has locked. The program
    // uses the one instance of GetInstance.
    explicit CUserStorageServiceImpl(int busyTimeoutMs = 60000);
    ~CUserStorageServiceImpl();
    CUserStorageServiceImpl(const CUserStorageServiceImpl&) = delete;
    CUserStorageServiceImpl& operator=(const CUserStorageServiceImpl&) = delete;

    // Opens or creates users.db in the program folder.
    HRESULT Open();
    // Opens or creates the database file at path; the program uses Open.
    HRESULT OpenFile(const std::wstring& path);
    // E_FAIL when SQLite refuses to close (the connection then stays open).
    HRESULT Close();

    // Saves the record's "id", "account", "password", "head" and "name" with the two flags below
    // and makes the account the default user.
    HRESULT SaveUser(IDataStruct* user);
    HRESULT DeleteUser(LONGLONG id);
    HRESULT GetUser(LONGLONG id, IDataStruct** user);
    HRESULT SetDefaultUser(BSTR account);
    // An array of user records with the keys "id", "account", "password", "head", "name",
    // "SavePassWord" and "AutoLogin".
    HRESULT ListUsers(IGeneralArray** users);
    // The default account, or a null string when none is stored.
    HRESULT GetDefaultUser(BSTR* account);

    // Written by the sign-in window before each sign-in, read by the next SaveUser.
    int m_nSavePassWord = 0;
    int m_nAutoLogin = 0;

private:
    HRESULT ReadUserRow(const CppSQLite3Query& row, IDataStruct** user);
    HRESULT CreateTables();
    HRESULT SetDefaultUserLocked(const std::string& account);

    const int m_busyTimeoutMs;
    std::unique_ptr<CppSQLite3DB> m_db;
    // The key text of the passwords, read from the settings when the database is opened.
    std::wstring m_passwordKey;
    atl::CComAutoCriticalSection m_lock;
};
