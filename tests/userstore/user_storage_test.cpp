// The account store on a real users.db: the file and its tables, saving and replacing accounts,
// 64-bit ids, remembered passwords and their key setting, the default user, and failures of the
// database that must end as E_FAIL rather than a crash.
#include <thread>

#include "StoreTestSupport.h"

namespace {

const LONGLONG kBigId = 4294967297LL;  // 2^32 + 1: its low 32 bits are 1

// Uses the shared instance rather than m_store and closes it before the raw connection opens the
// file.
TEST_F(UserStoreTest, FirstOpenCreatesBothTablesAndAnEmptyStore)
{
    ASSERT_FALSE(FileExists(DatabasePath()));
    ASSERT_EQ(S_OK, CUserStorageServiceImpl::GetInstance()->Open());
    EXPECT_TRUE(FileExists(DatabasePath()));
    EXPECT_TRUE(ListAll(*CUserStorageServiceImpl::GetInstance()).empty());
    CComBSTR account(L"stale");
    EXPECT_EQ(S_OK, CUserStorageServiceImpl::GetInstance()->GetDefaultUser(&account));
    // account is filled beforehand, so the null afterwards shows that GetDefaultUser cleared it
    // when no default is stored.
    EXPECT_EQ(nullptr, static_cast<BSTR>(account));
    ASSERT_EQ(S_OK, CUserStorageServiceImpl::GetInstance()->Close());

    RawDatabase raw;
    EXPECT_EQ((std::vector<std::string>{"users", "users_config"}),
              raw.Column("select name from sqlite_master where type='table' order by name;"));

    // Opening again keeps what is stored.
    raw.Exec("insert into users(id, account) values(7, 'kept');");
    // m_store opens the file that the shared instance created and sees the row inserted through
    // the raw connection; raw is still open but runs no transaction, so it holds no lock.
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(1u, ListAll(m_store).size());
}

TEST_F(UserStoreTest, SavingReplacesTheRowWithTheSameIdOrTheSameAccount)
{
    // Expected result: the third save replaces row 1 by its id, and the fourth replaces row 2
    // because the account t1002 is already taken, leaving ids 1 and 3; the account saved last
    // becomes the default user.
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({1, L"t1001", L"pw", L"张老师", L"/photo/1.png"})));
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({2, L"t1002", L"pw", L"李老师", L""})));
    // Same id, new name and account.
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({1, L"t1001b", L"pw", L"张老师（新）", L"/photo/1b.png"})));
    // Another id with an account already stored.
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({3, L"t1002", L"pw", L"李老师", L""})));

    const auto users = ListAll(m_store);
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ(1, users[0].id);
    EXPECT_EQ(L"t1001b", users[0].account);
    EXPECT_EQ(L"张老师（新）", users[0].name);
    EXPECT_EQ(L"/photo/1b.png", users[0].head);
    EXPECT_EQ(3, users[1].id);
    EXPECT_EQ(L"t1002", users[1].account);

    CComBSTR account;
    ASSERT_EQ(S_OK, m_store.GetDefaultUser(&account));
    EXPECT_STREQ(L"t1002", account);
}

TEST_F(UserStoreTest, IdsBeyond32BitsAreStoredReadAndDeletedExactly)
{
    ASSERT_EQ(S_OK, m_store.Open());
    // 2^31, 2^32 + 1 and 2^53 + 1; the last is the smallest positive integer a double cannot hold,
    // so reading the id through a double would change it.
    const LONGLONG ids[] = {1, 2147483648LL, kBigId, 9007199254740993LL};
    for (LONGLONG id : ids)
        ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({id, L"a" + std::to_wstring(id), L"", L"n", L""}))) << id;

    // The list comes back in ascending id order, the same order as ids.
    const auto users = ListAll(m_store);
    ASSERT_EQ(4u, users.size());
    for (size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(ids[i], users[i].id);

    CComPtr<IDataStruct> user;
    ASSERT_EQ(S_OK, m_store.GetUser(kBigId, &user));
    CComBSTR account;
    user->GetString(L"account", &account);
    EXPECT_STREQ((L"a" + std::to_wstring(kBigId)).c_str(), account);

    // The id whose low 32 bits equal another row's id deletes only its own row.
    ASSERT_EQ(S_OK, m_store.DeleteUser(kBigId));
    EXPECT_EQ(E_FAIL, m_store.GetUser(kBigId, &user));
    EXPECT_EQ(S_OK, m_store.GetUser(1, &user));
    EXPECT_EQ(3u, ListAll(m_store).size());
}

// Deleting an id that is not stored fails, and so does a second delete of 5; deleting the default
// user's row does not clear the stored default account.
TEST_F(UserStoreTest, DeletingAnUnknownIdFailsAndTheDefaultUserStays)
{
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({5, L"t5", L"", L"n", L""})));
    EXPECT_EQ(E_FAIL, m_store.DeleteUser(6));
    ASSERT_EQ(S_OK, m_store.DeleteUser(5));
    EXPECT_EQ(E_FAIL, m_store.DeleteUser(5));
    CComBSTR account;
    ASSERT_EQ(S_OK, m_store.GetDefaultUser(&account));
    EXPECT_STREQ(L"t5", account);
}

TEST_F(UserStoreTest, OnlyARememberedPasswordIsStoredAndNeverInClear)
{
    ASSERT_EQ(S_OK, m_store.Open());
    const std::wstring password = L" 密码 with spaces ";
    // The two flags are set on the store before each save and are written with that row: 0 and 0
    // for the first user, 1 and 1 for the second.
    m_store.m_nSavePassWord = 0;
    m_store.m_nAutoLogin = 0;
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({10, L"forget", password, L"n", L""})));
    m_store.m_nSavePassWord = 1;
    m_store.m_nAutoLogin = 1;
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({11, L"remember", password, L"n", L""})));

    const auto users = ListAll(m_store);
    ASSERT_EQ(2u, users.size());
    EXPECT_FALSE(users[0].hasPassword) << "a password that is not remembered reads back as a null string";
    EXPECT_EQ(0, users[0].savePassword);
    EXPECT_EQ(0, users[0].autoLogin);
    EXPECT_TRUE(users[1].hasPassword);
    EXPECT_EQ(password, users[1].password) << "the password keeps its blanks";
    EXPECT_EQ(1, users[1].savePassword);
    EXPECT_EQ(1, users[1].autoLogin);

    RawDatabase raw;
    const auto stored = raw.Column("select password from users order by id;");
    ASSERT_EQ(2u, stored.size());
    // The forgotten password is stored as empty text, not NULL, which Column would show as
    // "<null>".
    EXPECT_EQ("", stored[0]);
    EXPECT_FALSE(stored[1].empty());
    EXPECT_EQ(std::string::npos, stored[1].find(Utf8(L"密码"))) << stored[1];
    // The remembered one is stored non-empty and contains neither part of the clear text as UTF-8
    // bytes.
    EXPECT_EQ(std::string::npos, stored[1].find("spaces")) << stored[1];
}

TEST_F(UserStoreTest, PasswordKeyComesFromTheSettings)
{
    // The key is written to the settings before the store opens, and SavePassWord is set so that
    // the password is stored with it.
    WriteFileBytes(SettingsPath(), "[ombi]\r\npassword_key=0123456789abcdef0123456789abcdef\r\n");
    ASSERT_EQ(S_OK, m_store.Open());
    m_store.m_nSavePassWord = 1;
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({1, L"t1", L"secret", L"n", L""})));
    ASSERT_EQ(S_OK, m_store.Close());

    // Read back with the built-in key: the password does not decrypt and counts as not remembered.
    DeleteFileW(SettingsPath().c_str());
    ASSERT_EQ(S_OK, m_store.Open());
    auto users = ListAll(m_store);
    ASSERT_EQ(1u, users.size());
    // Passes whether the password reads back as null or as some other string.
    EXPECT_FALSE(users[0].hasPassword && users[0].password == L"secret");
    EXPECT_EQ(L"t1", users[0].account);
    ASSERT_EQ(S_OK, m_store.Close());

    // With the same key written back before reopening, the stored password decrypts again.
    WriteFileBytes(SettingsPath(), "[ombi]\r\npassword_key=0123456789abcdef0123456789abcdef\r\n");
    ASSERT_EQ(S_OK, m_store.Open());
    users = ListAll(m_store);
    ASSERT_EQ(1u, users.size());
    EXPECT_EQ(L"secret", users[0].password);
}

TEST_F(UserStoreTest, DefaultUserRoundTrips)
{
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({1, L"first", L"", L"n", L""})));
    // A non-ASCII account, one with a quote that SQL text must escape, and an empty one.
    const std::wstring accounts[] = {L"张老师", L"o'neil", L""};
    for (const auto& text : accounts) {
        CComBSTR in(static_cast<int>(text.size()), text.c_str());
        // A zero-length text can leave the BSTR null; it becomes an empty string so SetDefaultUser
        // gets the empty account instead of the null it refuses.
        if (!in)
            in = L"";
        ASSERT_EQ(S_OK, m_store.SetDefaultUser(in));
        CComBSTR out;
        ASSERT_EQ(S_OK, m_store.GetDefaultUser(&out));
        ASSERT_NE(nullptr, static_cast<BSTR>(out));
        EXPECT_EQ(text, std::wstring(out, out.Length()));
    }
    RawDatabase raw;
    // After three sets there is still one row in users_config, so each set replaced the value
    // before it.
    EXPECT_EQ(1u, raw.Column("select value from users_config;").size());
}

TEST_F(UserStoreTest, BadArgumentsAreRefused)
{
    ASSERT_EQ(S_OK, m_store.Open());
    // noAccount has an empty account; noId has an account but no id field at all.
    CComPtr<IDataStruct> noAccount = MakeUser({1, L"", L"", L"", L""});
    CComPtr<IDataStruct> noId;
    QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&noId));
    noId->SetString(L"account", L"a");

    EXPECT_EQ(E_INVALIDARG, m_store.SaveUser(nullptr));
    EXPECT_EQ(E_INVALIDARG, m_store.SaveUser(noAccount));
    EXPECT_EQ(E_INVALIDARG, m_store.SaveUser(noId));
    EXPECT_EQ(E_INVALIDARG, m_store.SetDefaultUser(nullptr));
    EXPECT_EQ(E_INVALIDARG, m_store.GetDefaultUser(nullptr));
    EXPECT_EQ(E_INVALIDARG, m_store.GetUser(1, nullptr));
    // A null output pointer to ListUsers gives E_POINTER, unlike the E_INVALIDARG of the other
    // calls.
    EXPECT_EQ(E_POINTER, m_store.ListUsers(nullptr));
    // None of the refused saves left a row behind.
    EXPECT_TRUE(ListAll(m_store).empty());
}

TEST_F(UserStoreTest, RowsThatAreNotUtf8AreLeftOut)
{
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({1, L"good", L"", L"名字", L""})));
    {
        RawDatabase raw;
        // Row 2 gets name bytes that, by this test's expectation, the store cannot read as UTF-8;
        // the raw connection closes at the end of the block, before the store reads.
        raw.Exec("insert into users(id, account, password, name, head, SavePassWord, AutoLogin) "
                 "values(2, 'bad', '', CAST(X'C3FF41' AS TEXT), '', 0, 0);");
    }
    const auto users = ListAll(m_store);
    ASSERT_EQ(1u, users.size());
    EXPECT_EQ(L"名字", users[0].name);
    CComPtr<IDataStruct> user;
    // The same row cannot be fetched on its own either.
    EXPECT_EQ(E_FAIL, m_store.GetUser(2, &user));
}

TEST_F(UserStoreTest, UsersTableWithoutConfigTableIsNotRepaired)
{
    {
        RawDatabase raw;
        raw.Exec("create table users(id INTEGER PRIMARY KEY, account varchar(64) UNIQUE, password varchar(512), "
                 "name varchar(64), head varchar(1024), SavePassWord INTEGER, AutoLogin INTEGER);");
    }
    // Open succeeds on a file that holds only the users table and does not add users_config.
    ASSERT_EQ(S_OK, m_store.Open());
    // The row is written; making it the default user fails with the missing table.
    EXPECT_EQ(E_FAIL, m_store.SaveUser(MakeUser({1, L"t1", L"", L"n", L""})));
    EXPECT_EQ(1u, ListAll(m_store).size());
    CComBSTR account;
    // With no users_config table, reading the default user fails as well.
    EXPECT_EQ(E_FAIL, m_store.GetDefaultUser(&account));
}

TEST_F(UserStoreTest, LockedDatabaseFailsAndRecovers)
{
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({1, L"t1", L"", L"n", L""})));
    {
        RawDatabase other;
        // The exclusive transaction locks the database against the store, which waits the 200 ms
        // it was built with and then fails each call.
        other.Exec("begin exclusive;");
        CComPtr<IGeneralArray> users;
        CComBSTR account;
        EXPECT_EQ(E_FAIL, m_store.SaveUser(MakeUser({2, L"t2", L"", L"n", L""})));
        EXPECT_EQ(E_FAIL, m_store.ListUsers(&users));
        // The failed list leaves no array behind.
        EXPECT_EQ(nullptr, static_cast<IGeneralArray*>(users));
        EXPECT_EQ(E_FAIL, m_store.DeleteUser(1));
        EXPECT_EQ(E_FAIL, m_store.GetDefaultUser(&account));
        EXPECT_EQ(S_OK, m_store.Close());
        EXPECT_EQ(E_FAIL, m_store.Open()) << "the tables cannot be checked while another connection holds the lock";
        other.Exec("rollback;");
    }
    // After the rollback, and with the other connection closed at the end of the block, the same
    // store opens and saves again.
    ASSERT_EQ(S_OK, m_store.Open());
    ASSERT_EQ(S_OK, m_store.SaveUser(MakeUser({2, L"t2", L"", L"n", L""})));
    EXPECT_EQ(2u, ListAll(m_store).size());
}

TEST_F(UserStoreTest, CorruptDatabaseFailsWithoutACrash)
{
    // A file of 8192 identical bytes with no SQLite header: Open fails, every later call fails
    // with E_FAIL, and Close still succeeds.
    WriteFileBytes(DatabasePath(), std::string(8192, '\x5a'));
    EXPECT_EQ(E_FAIL, m_store.Open());
    CComPtr<IGeneralArray> users;
    CComPtr<IDataStruct> user;
    CComBSTR account(L"a");
    EXPECT_EQ(E_FAIL, m_store.SaveUser(MakeUser({1, L"t1", L"", L"n", L""})));
    EXPECT_EQ(E_FAIL, m_store.ListUsers(&users));
    EXPECT_EQ(E_FAIL, m_store.GetUser(1, &user));
    EXPECT_EQ(E_FAIL, m_store.DeleteUser(1));
    EXPECT_EQ(E_FAIL, m_store.SetDefaultUser(account));
    EXPECT_EQ(E_FAIL, m_store.GetDefaultUser(&account));
    EXPECT_EQ(S_OK, m_store.Close());
}

TEST_F(UserStoreTest, SaveOnAnotherThreadWhileTheUiThreadLists)
{
    ASSERT_EQ(S_OK, m_store.Open());
    m_store.m_nSavePassWord = 1;
    const int kSaves = 60;
    // The saver thread writes 60 users, each with the remembered password "pw", while this thread
    // keeps listing.
    std::thread saver([this] {
        for (int i = 0; i < kSaves; ++i)
            EXPECT_EQ(S_OK, m_store.SaveUser(MakeUser({i + 1, L"t" + std::to_wstring(i), L"pw", L"n", L""})));
    });
    size_t listed = 0;
    const DWORD start = GetTickCount();
    // Lists until all 60 rows are seen or 60000 ms have passed; every row listed meanwhile must
    // read back "pw", so a row that was listed half written or with the wrong password shows up
    // here.
    while (listed < static_cast<size_t>(kSaves) && GetTickCount() - start < 60000) {
        const auto users = ListAll(m_store);
        for (const auto& user : users)
            ASSERT_EQ(L"pw", user.password);
        listed = users.size();
    }
    saver.join();
    // The last listing must have seen all 60 saves.
    EXPECT_EQ(static_cast<size_t>(kSaves), listed);
}

}  // namespace
