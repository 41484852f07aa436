/*
 * Opens, configures and runs SQL on one SQLite connection. execQuery and compileStatement both go
 * through compile, which checks that the connection is open and prepares the first statement of
 * the text; the returned query or statement then owns or uses that handle. The busy timeout is
 * kept in a field so it is applied again on every later open, not only to the current connection.
 */
#include "CppSQLite3/CppSQLite3DB.h"

#include <string>

#include <sqlite3.h>

namespace {

[[noreturn]] void ThrowLastError(sqlite3* db)
{
    throw CppSQLite3Exception(sqlite3_errcode(db), sqlite3_errmsg(db));
}

}  // namespace

CppSQLite3DB::~CppSQLite3DB()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void CppSQLite3DB::open(const char* file)
{
    if (m_db)
        close();
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(file ? file : "", &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails; its message is copied before
        // that connection is closed, because closing frees the message.
        const std::string message = db ? sqlite3_errmsg(db) : "Unable to open database";
        sqlite3_close(db);
        throw CppSQLite3Exception(result, message.c_str());
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void CppSQLite3DB::close()
{
    if (!m_db)
        return;
    if (sqlite3_close(m_db) != SQLITE_OK)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
    m_db = nullptr;
}

void CppSQLite3DB::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

int CppSQLite3DB::execDML(const char* sql)
{
    checkDB();
    char* error = nullptr;
    const int result = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw CppSQLite3Exception(result, message.c_str());
    }
    // sqlite3_changes counts only the last finished statement, so for "INSERT ...; UPDATE ..." the
    // result is the UPDATE's rows.
    return sqlite3_changes(m_db);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql)
{
    sqlite3_stmt* vm = compile(sql);
    // Stepping once here leaves the query on its first row, or already at eof when the result is
    // empty.
    const int result = sqlite3_step(vm);
    if (result == SQLITE_DONE)
        return CppSQLite3Query(m_db, vm, true, true);
    if (result == SQLITE_ROW)
        return CppSQLite3Query(m_db, vm, false, true);
    const int code = sqlite3_errcode(m_db);
    const std::string message = sqlite3_errmsg(m_db);
    sqlite3_finalize(vm);
    throw CppSQLite3Exception(code, message.c_str());
}

int CppSQLite3DB::execScalar(const char* sql)
{
    CppSQLite3Query query = execQuery(sql);
    // An empty result or a statement with no columns is refused rather than read; a NULL first
    // column gives 0 through getIntField's default.
    if (query.eof() || query.numFields() < 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
    return query.getIntField(0);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql)
{
    sqlite3_stmt* vm = compile(sql);
    return CppSQLite3Statement(m_db, vm);
}

sqlite3_stmt* CppSQLite3DB::compile(const char* sql)
{
    checkDB();
    sqlite3_stmt* vm = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &vm, nullptr) != SQLITE_OK)
        ThrowLastError(m_db);
    // Text holding only whitespace or comments prepares successfully but gives no statement
    // handle.
    if (!vm)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Empty statement");
    return vm;
}

void CppSQLite3DB::checkDB() const
{
    if (!m_db)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}
