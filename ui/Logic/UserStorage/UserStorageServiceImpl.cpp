/*
 * Keeps sign-in accounts in an SQLite database through CppSQLite3. Open finds the program folder,
 * and OpenFile connects, reads the password key from the settings and creates the tables when they
 * are missing. Every other call takes the same critical section and answers E_FAIL while no
 * connection is open. It runs its SQL inside Guarded, so SQLite and standard exceptions become a
 * log line and E_FAIL. SaveUser writes a row with the flags from m_nSavePassWord and m_nAutoLogin
 * and records the account as the default. ListUsers and GetUser turn rows back into IDataStruct
 * records through ReadUserRow, which decrypts with the same key.
 */
#include "UserStorageServiceImpl.h"

#include <exception>
#include <utility>

#include <CppSQLite3/CppSQLite3Buffer.h>
#include <CppSQLite3/CppSQLite3DB.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/CComBSTR.h>
#include <atl/CComPtr.h>

#include "AssertOut.h"
#include "XLog.h"

using atl::CComBSTR;
using atl::CComPtr;

namespace {

// The source name that every assertion in this file reports.
const wchar_t kSource[] = L"UserInfo\\UserStorageServiceImpl";

// The key text of the stored passwords. The built-in value is only the default of the setting.
const wchar_t kPasswordKeySection[] = L"ombi";
// ReadPasswordKey looks up this name, in the section above, through the IDebugSet settings object.
const wchar_t kPasswordKeyName[] = L"password_key";
const wchar_t kDefaultPasswordKey[] = L"9b5t48a1d7h7s6dcd9k1n3h0v8p39a88";

// The column names here are the keys ReadUserRow reads by name. Because account is UNIQUE, an
// insert or replace of a known account under a new id removes the old row.
const char kCreateUsers[] =
    "create table users(id INTEGER PRIMARY KEY, account varchar(64) UNIQUE, password varchar(512), "
    "name varchar(64), head varchar(1024), SavePassWord INTEGER, AutoLogin INTEGER);";
const char kCreateUsersConfig[] = "create table users_config(key varchar(64) PRIMARY KEY, value varchar(1024));";
const char kInsertUser[] =
    "insert or replace into users(id,account, password, name, head, SavePassWord, AutoLogin) values(?,?,?,?,?,?,?);";
// Insert or replace on the primary key keeps one value per key, so each default-user write
// overwrites the last one.
const char kInsertConfig[] = "insert or replace into users_config(key,value) values(?,?);";
// Ids are bound as 64-bit parameters, never formatted into the text.
const char kDeleteUser[] = "delete from users where id = ?;";
const char kSelectUsers[] = "select * from users;";
const char kSelectUser[] = "select * from users where id = ?;";
// The key is fixed text, the same one that SetDefaultUserLocked binds.
const char kSelectDefaultUser[] = "select value from users_config where key = 'default_user';";

// Starts from the built-in key and replaces it only when the settings object exists and returns a
// non-empty string; any failure keeps the default.
std::wstring ReadPasswordKey()
{
    std::wstring key = kDefaultPasswordKey;
    CComPtr<IDebugSet> settings;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet,
                                             reinterpret_cast<void**>(&settings))) &&
        settings) {
        CComBSTR value;
        if (SUCCEEDED(settings->GetString(kPasswordKeySection, kPasswordKeyName, &value)) && value.Length() > 0)
            key.assign(value, value.Length());
    }
    return key;
}

// A null text counts as success with an empty result, so null BSTR fields convert to empty
// strings; only a failing conversion returns false.
bool ToUtf8(LPCWSTR text, std::string& utf8)
{
    utf8.clear();
    return !text || SUCCEEDED(QuarneBase::TransformWStringToUtf8String(text, utf8));
}

// Strict: text that is not UTF-8 fails. An empty text gives an empty string, never a null one.
bool FromUtf8(const char* text, CComBSTR& wide)
{
    wide.Empty();
    if (FAILED(QuarneBase::MultiByteToWideChar(CP_UTF8, text ? text : "", &wide)))
        return false;
    // If the conversion leaves a null string, an empty one takes its place, so callers always get
    // a non-null string.
    if (!wide)
        wide = L"";
    return true;
}

// The result of GetString is not checked. The value starts null, and callers treat a null value as
// empty text or, for the account, as missing.
CComBSTR ReadString(IDataStruct* record, LPCWSTR key)
{
    CComBSTR value;
    record->GetString(key, &value);
    return value;
}

void LogDatabaseError(LPCWSTR operation, const CppSQLite3Exception& error)
{
    CComBSTR message;
    // The SQLite message is UTF-8; when it cannot be converted, a fixed text is logged in its
    // place.
    if (FAILED(QuarneBase::MultiByteToWideChar(CP_UTF8, error.errorMessage(), &message)))
        message = L"(message not readable)";
    XLog(64, L"CUserStorageServiceImpl::%s 数据库错误：%s", operation, static_cast<LPCWSTR>(message));
}

// Runs a database step; an SQLite error or a failed allocation becomes E_FAIL and a log line.
template <class Step>
HRESULT Guarded(LPCWSTR operation, Step step)
{
    // step must return an HRESULT, which passes through unchanged. A CppSQLite3Exception, which is
    // caught first, or any std::exception, such as std::bad_alloc from make_unique, ends in
    // E_FAIL. Other exception types are not caught.
    try {
        return step();
    } catch (const CppSQLite3Exception& error) {
        LogDatabaseError(operation, error);
    } catch (const std::exception& error) {
        XLog(64, L"CUserStorageServiceImpl::%s 失败：%hs", operation, error.what());
    }
    return E_FAIL;
}

}  // namespace

CUserStorageServiceImpl* CUserStorageServiceImpl::GetInstance()
{
    // A function-local static, built on the first call with the default 60000 ms busy timeout and
    // destroyed at program exit.
    static CUserStorageServiceImpl instance;
    return &instance;
}

CUserStorageServiceImpl::CUserStorageServiceImpl(int busyTimeoutMs) : m_busyTimeoutMs(busyTimeoutMs) {}

CUserStorageServiceImpl::~CUserStorageServiceImpl() = default;

HRESULT CUserStorageServiceImpl::Open()
{
    CComBSTR folder;
    if (FAILED(QuarneBase::GetAppDir(&folder)) || !folder) {
        OMBI_ASSERT_OUT(kSource, L"GetAppDir", L"");
        return E_FAIL;
    }
    // No separator is added before users.db. Length takes the BSTR's recorded length.
    return OpenFile(std::wstring(folder, folder.Length()) + L"users.db");
}

HRESULT CUserStorageServiceImpl::OpenFile(const std::wstring& path)
{
    // The lock is held across the whole open, so no other call can see a half-made connection.
    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    std::string utf8Path;
    if (!ToUtf8(path.c_str(), utf8Path)) {
        OMBI_ASSERT_OUT(kSource, L"path", L"");
        return E_INVALIDARG;
    }
    // The key is read again on every open, before the database is touched, and stays set even if
    // the open fails.
    m_passwordKey = ReadPasswordKey();
    const HRESULT result = Guarded(L"Open", [&] {
        // Never reuse a connection that failed half-way.
        m_db.reset();
        auto db = std::make_unique<CppSQLite3DB>();
        db->setBusyTimeout(m_busyTimeoutMs);
        // The connection is stored only after open succeeds; CreateTables then works through m_db.
        db->open(utf8Path.c_str());
        m_db = std::move(db);
        return CreateTables();
    });
    // A failure in CreateTables leaves m_db set inside the step, so it is dropped here and later
    // calls see no database.
    if (FAILED(result))
        m_db.reset();
    return result;
}

HRESULT CUserStorageServiceImpl::CreateTables()
{
    CppSQLite3Buffer sql;
    // %q doubles any quote in the name. Only the users table is looked for: when it exists,
    // nothing is created.
    sql.format("select count(*) from sqlite_master where type='table' and name='%q'", "users");
    if (m_db->execScalar(sql) >= 1)
        return S_OK;
    // Both tables or neither.
    m_db->execDML("begin immediate;");
    try {
        m_db->execDML(kCreateUsers);
        m_db->execDML(kCreateUsersConfig);
        m_db->execDML("commit;");
    } catch (...) {
        // A failing rollback is swallowed, so the exception rethrown to Guarded is the original
        // one.
        try {
            m_db->execDML("rollback;");
        } catch (...) {
        }
        throw;
    }
    return S_OK;
}

HRESULT CUserStorageServiceImpl::Close()
{
    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    // Closing a store that was never opened succeeds.
    if (!m_db)
        return S_OK;
    return Guarded(L"Close", [&] {
        // If close throws, the reset is skipped and the connection stays in m_db.
        m_db->close();
        m_db.reset();
        return S_OK;
    });
}

HRESULT CUserStorageServiceImpl::SaveUser(IDataStruct* user)
{
    if (!user) {
        OMBI_ASSERT_OUT(kSource, L"user", L"");
        return E_INVALIDARG;
    }
    LONGLONG id = 0;
    // All fields are read before the lock is taken. Only a failed id read or an empty or null
    // account is refused.
    const HRESULT idRead = user->GetInt64(L"id", &id);
    const CComBSTR account = ReadString(user, L"account");
    const CComBSTR password = ReadString(user, L"password");
    const CComBSTR head = ReadString(user, L"head");
    const CComBSTR name = ReadString(user, L"name");
    if (FAILED(idRead) || account.Length() == 0) {
        OMBI_ASSERT_OUT(kSource, L"id && account", L"");
        return E_INVALIDARG;
    }

    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    // The flags are copied under the lock, so the values the sign-in window set before this call
    // are the ones written.
    const int savePassword = m_nSavePassWord;
    const int autoLogin = m_nAutoLogin;

    // Only a remembered password is encrypted and stored; otherwise the column stays empty.
    std::string storedPassword;
    // With the flag off, the password column is bound as an empty string, so a password stored
    // earlier under this id is overwritten.
    if (savePassword) {
        CComBSTR encrypted;
        // A null password is encrypted as empty text, and the encrypted BSTR is stored as UTF-8.
        if (FAILED(QuarneBase::RC4Encrypt(m_passwordKey.c_str(), password ? static_cast<LPCWSTR>(password) : L"", &encrypted)) ||
            !ToUtf8(encrypted, storedPassword)) {
            XLog(64, L"CUserStorageServiceImpl::SaveUser 密码加密失败");
            return E_FAIL;
        }
    }
    std::string accountText, nameText, headText;
    if (!ToUtf8(account, accountText) || !ToUtf8(name, nameText) || !ToUtf8(head, headText)) {
        OMBI_ASSERT_OUT(kSource, L"UTF-8", L"");
        return E_INVALIDARG;
    }
    // The connection is checked after the conversions, so bad input gives E_INVALIDARG even when
    // the store is closed.
    if (!m_db) {
        OMBI_ASSERT_OUT(kSource, L"m_db", L"");
        return E_FAIL;
    }
    // The row and the default user are written by two separate statements with no transaction: if
    // the second fails, the row stays written and E_FAIL is returned.
    return Guarded(L"SaveUser", [&] {
        CppSQLite3Statement statement = m_db->compileStatement(kInsertUser);
        // The caller's id becomes the row's primary key, so saving an existing id replaces that
        // row.
        statement.bind(1, static_cast<long long>(id));
        statement.bind(2, accountText.c_str());
        statement.bind(3, storedPassword.c_str());
        statement.bind(4, nameText.c_str());
        statement.bind(5, headText.c_str());
        statement.bind(6, savePassword);
        statement.bind(7, autoLogin);
        statement.execDML();
        // This runs inside the same lock and Guarded step, which is why the Locked variant takes
        // neither.
        return SetDefaultUserLocked(accountText);
    });
}

HRESULT CUserStorageServiceImpl::SetDefaultUser(BSTR account)
{
    std::string accountText;
    // A null account is refused here, although ToUtf8 itself accepts null.
    if (!account || !ToUtf8(account, accountText)) {
        OMBI_ASSERT_OUT(kSource, L"account", L"");
        return E_INVALIDARG;
    }
    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    if (!m_db) {
        OMBI_ASSERT_OUT(kSource, L"m_db", L"");
        return E_FAIL;
    }
    return Guarded(L"SetDefaultUser", [&] { return SetDefaultUserLocked(accountText); });
}

// Needs the lock held and m_db set; its exceptions are left to the caller's Guarded.
HRESULT CUserStorageServiceImpl::SetDefaultUserLocked(const std::string& account)
{
    CppSQLite3Statement statement = m_db->compileStatement(kInsertConfig);
    statement.bind(1, "default_user");
    statement.bind(2, account.c_str());
    statement.execDML();
    return S_OK;
}

HRESULT CUserStorageServiceImpl::DeleteUser(LONGLONG id)
{
    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    if (!m_db) {
        OMBI_ASSERT_OUT(kSource, L"m_db", L"");
        return E_FAIL;
    }
    return Guarded(L"DeleteUser", [&] {
        CppSQLite3Statement statement = m_db->compileStatement(kDeleteUser);
        statement.bind(1, static_cast<long long>(id));
        // execDML returns the number of rows changed; zero means no user had this id, and that is
        // reported as E_FAIL.
        if (statement.execDML() < 1) {
            OMBI_ASSERT_OUT(kSource, L"deleted rows >= 1", L"");
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT CUserStorageServiceImpl::ListUsers(IGeneralArray** users)
{
    if (!users) {
        OMBI_ASSERT_OUT(kSource, L"users", L"");
        return E_POINTER;
    }
    *users = nullptr;
    CComPtr<IGeneralArray> list;
    // The array is made before the lock is taken, so creating it never waits on database work.
    HRESULT result = QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray,
                                                     reinterpret_cast<void**>(&list));
    if (FAILED(result) || !list) {
        OMBI_ASSERT_OUT(kSource, L"CreateObjectNative", L"");
        return FAILED(result) ? result : E_FAIL;
    }

    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    if (!m_db) {
        OMBI_ASSERT_OUT(kSource, L"m_db", L"");
        return E_FAIL;
    }
    result = Guarded(L"ListUsers", [&] {
        // Rows that ReadUserRow refuses, such as rows with text that is not UTF-8, are skipped and
        // do not fail the list.
        for (CppSQLite3Query rows = m_db->execQuery(kSelectUsers); !rows.eof(); rows.nextRow()) {
            CComPtr<IDataStruct> user;
            if (SUCCEEDED(ReadUserRow(rows, &user)))
                list->AddStruct(user);
        }
        return S_OK;
    });
    // On any failure, the partly filled array is released with list and *users stays null.
    if (SUCCEEDED(result))
        *users = list.Detach();
    return result;
}

HRESULT CUserStorageServiceImpl::GetUser(LONGLONG id, IDataStruct** user)
{
    // Unlike ListUsers, a null out pointer gives E_INVALIDARG here, not E_POINTER.
    if (!user) {
        OMBI_ASSERT_OUT(kSource, L"user", L"");
        return E_INVALIDARG;
    }
    *user = nullptr;
    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    if (!m_db) {
        OMBI_ASSERT_OUT(kSource, L"m_db", L"");
        return E_FAIL;
    }
    return Guarded(L"GetUser", [&] {
        CppSQLite3Statement statement = m_db->compileStatement(kSelectUser);
        statement.bind(1, static_cast<long long>(id));
        CppSQLite3Query row = statement.execQuery();
        // An unknown id gives E_FAIL without an assertion, while a row that cannot be read does
        // assert.
        if (row.eof())
            return E_FAIL;
        const HRESULT converted = ReadUserRow(row, user);
        if (FAILED(converted))
            OMBI_ASSERT_OUT(kSource, L"ReadUserRow", L"");
        return converted;
    });
}

HRESULT CUserStorageServiceImpl::GetDefaultUser(BSTR* account)
{
    if (!account) {
        OMBI_ASSERT_OUT(kSource, L"account", L"");
        return E_INVALIDARG;
    }
    *account = nullptr;
    atl::CComCritSecLock<atl::CComAutoCriticalSection> lock(m_lock);
    if (!m_db) {
        OMBI_ASSERT_OUT(kSource, L"m_db", L"");
        return E_FAIL;
    }
    return Guarded(L"GetDefaultUser", [&] {
        CppSQLite3Query row = m_db->execQuery(kSelectDefaultUser);
        // When no default is stored, the call succeeds with *account left null.
        if (row.eof())
            return S_OK;
        CComBSTR value;
        if (!FromUtf8(row.getStringField(0), value)) {
            OMBI_ASSERT_OUT(kSource, L"UTF-8", L"");
            return E_FAIL;
        }
        *account = value.Detach();
        return S_OK;
    });
}

// Needs the lock held because it reads m_passwordKey. The caller receives the record's reference
// through *user.
HRESULT CUserStorageServiceImpl::ReadUserRow(const CppSQLite3Query& row, IDataStruct** user)
{
    CComPtr<IDataStruct> record;
    const HRESULT created = QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct,
                                                          reinterpret_cast<void**>(&record));
    if (FAILED(created) || !record) {
        OMBI_ASSERT_OUT(kSource, L"CreateObjectNative", L"");
        return FAILED(created) ? created : E_FAIL;
    }

    // A row whose texts are not UTF-8 was not written by this store: it gives no record.
    CComBSTR account, head, name, storedPassword;
    if (!FromUtf8(row.getStringField("account"), account) || !FromUtf8(row.getStringField("head"), head) ||
        !FromUtf8(row.getStringField("name"), name) || !FromUtf8(row.getStringField("password"), storedPassword)) {
        OMBI_ASSERT_OUT(kSource, L"UTF-8", L"");
        return E_FAIL;
    }

    // A password that does not decrypt (another key, damaged text) counts as not remembered.
    CComBSTR password;
    // An empty stored password is not decrypted and leaves password null.
    if (storedPassword.Length() > 0 &&
        FAILED(QuarneBase::RC4Decrypt(m_passwordKey.c_str(), storedPassword, &password))) {
        XLog(64, L"CUserStorageServiceImpl::ReadUserRow 密码无法解密");
        password.Empty();
    }

    // Fields are read by column name, matching the names in kCreateUsers.
    record->SetInt64(L"id", row.getInt64Field("id"));
    record->SetString(L"account", account);
    record->SetString(L"password", password);
    record->SetString(L"head", head);
    record->SetString(L"name", name);
    record->SetInt(L"SavePassWord", row.getIntField("SavePassWord"));
    record->SetInt(L"AutoLogin", row.getIntField("AutoLogin"));
    *user = record.Detach();
    return S_OK;
}
