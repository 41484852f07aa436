// What the account-store tests share: users.db and debugset.ini in the program folder, user records,
// and a second, plain SQLite connection that looks at the file behind the store's back.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/CComBSTR.h>
#include <atl/CComPtr.h>

#include "TestFiles.h"
#include "TestText.h"
#include "UserStorageServiceImpl.h"

using atl::CComBSTR;
using atl::CComPtr;

std::wstring DatabasePath();
std::wstring SettingsPath();

struct UserFields {
    LONGLONG id;
    std::wstring account;
    std::wstring password;
    std::wstring name;
    std::wstring head;
};

CComPtr<IDataStruct> MakeUser(const UserFields& fields);
// The user records that ListUsers hands out, in their order; fails the test when the call fails.
struct ListedUser {
    LONGLONG id = 0;
    std::wstring account, name, head;
    bool hasPassword = false;
    std::wstring password;
    LONG savePassword = -1, autoLogin = -1;
};
std::vector<ListedUser> ListAll(CUserStorageServiceImpl& store);

// A plain connection to users.db.
class RawDatabase {
public:
    RawDatabase();
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void Exec(const std::string& sql);
    // The first column of each row, as text ("<null>" for NULL).
    std::vector<std::string> Column(const std::string& sql);
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class UserStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A store that gives up on a locked database after a short wait.
    CUserStorageServiceImpl m_store{200};
};
