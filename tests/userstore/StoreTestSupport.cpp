/*
 * Shared helpers for the account-store tests: building a user record for SaveUser, copying every
 * record that ListUsers returns into plain values, and a second, raw SQLite connection to users.db
 * for reading or changing the file directly. UserStoreTest starts each test with neither users.db
 * nor debugset.ini present and, at the end, closes the store and requires the database file to be
 * deletable or already absent. A test that leaves a connection open therefore fails at teardown.
 */
#include "StoreTestSupport.h"

std::wstring DatabasePath() { return ProgramFolder() + L"users.db"; }
std::wstring SettingsPath() { return ProgramFolder() + L"debugset.ini"; }

CComPtr<IDataStruct> MakeUser(const UserFields& fields)
{
    CComPtr<IDataStruct> user;
    // A failed creation is only recorded; the null pointer is then returned and handed on to the
    // call under test.
    EXPECT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&user)));
    if (user) {
        user->SetInt64(L"id", fields.id);
        user->SetString(L"account", fields.account.c_str());
        user->SetString(L"password", fields.password.c_str());
        user->SetString(L"name", fields.name.c_str());
        user->SetString(L"head", fields.head.c_str());
    }
    return user;
}

std::vector<ListedUser> ListAll(CUserStorageServiceImpl& store)
{
    std::vector<ListedUser> result;
    CComPtr<IGeneralArray> users;
    EXPECT_EQ(S_OK, store.ListUsers(&users));
    // When ListUsers fails and hands out no array, the failure is already recorded and the empty
    // list follows.
    if (!users)
        return result;
    ULONG count = 0;
    users->GetCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        CComPtr<IDataStruct> user;
        EXPECT_EQ(S_OK, users->GetStruct(i, &user));
        if (!user)
            continue;
        ListedUser listed;
        CComBSTR account, name, head, password;
        EXPECT_EQ(S_OK, user->GetInt64(L"id", &listed.id));
        EXPECT_EQ(S_OK, user->GetString(L"account", &account));
        EXPECT_EQ(S_OK, user->GetString(L"name", &name));
        EXPECT_EQ(S_OK, user->GetString(L"head", &head));
        EXPECT_EQ(S_OK, user->GetString(L"password", &password));
        // savePassword and autoLogin start at -1 in ListedUser, so a value that is never written
        // stays distinguishable from a stored 0 or 1.
        EXPECT_EQ(S_OK, user->GetInt(L"SavePassWord", &listed.savePassword));
        EXPECT_EQ(S_OK, user->GetInt(L"AutoLogin", &listed.autoLogin));
        listed.account.assign(account, account.Length());
        listed.name.assign(name, name.Length());
        listed.head.assign(head, head.Length());
        // A password that is not remembered reads back as a null string; hasPassword keeps that
        // case apart from an empty password.
        listed.hasPassword = password != nullptr;
        listed.password.assign(password, password.Length());
        result.push_back(listed);
    }
    return result;
}

RawDatabase::RawDatabase()
{
    // sqlite3_open creates users.db when it does not exist; a failed open is recorded, not thrown.
    EXPECT_EQ(SQLITE_OK, sqlite3_open(Utf8(DatabasePath()).c_str(), &m_db));
}

RawDatabase::~RawDatabase()
{
    // close_v2 does not fail on statements that are still unfinalised; it defers the close until
    // they are finalised.
    sqlite3_close_v2(m_db);
}

void RawDatabase::Exec(const std::string& sql)
{
    char* error = nullptr;
    // The error text SQLite allocates is freed in every case; sqlite3_free on a null pointer does
    // nothing.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error)) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

std::vector<std::string> RawDatabase::Column(const std::string& sql)
{
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr)) << sql;
    // A failed prepare leaves statement null and skips the loop; otherwise the loop stops at the
    // first step that is not a row, so an error midway simply shortens the list.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        values.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    sqlite3_finalize(statement);
    return values;
}

void UserStoreTest::SetUp()
{
    DeleteFileW(DatabasePath().c_str());
    DeleteFileW(SettingsPath().c_str());
}

void UserStoreTest::TearDown()
{
    EXPECT_EQ(S_OK, m_store.Close());
    // A missing file counts as success; GetLastError is consulted only when the delete failed.
    EXPECT_TRUE(DeleteFileW(DatabasePath().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        << "users.db is still in use";
    DeleteFileW(SettingsPath().c_str());
}
