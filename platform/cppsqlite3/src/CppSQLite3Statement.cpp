/*
 * Holds one prepared statement for repeated use: bind fills parameters, execDML or execQuery runs
 * it, and the statement is reset after each DML run or by the query it returned, leaving its
 * bindings in place for the next run. The statement owns its handle and finalizes it on
 * destruction, move assignment or finalize, so a query it returned must be released before the
 * statement is.
 */
#include "CppSQLite3/CppSQLite3Statement.h"

#include <string>
#include <utility>

#include <sqlite3.h>

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* vm) : m_db(db), m_vm(vm) {}

CppSQLite3Statement::~CppSQLite3Statement()
{
    if (m_vm)
        sqlite3_finalize(m_vm);
}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
{
    *this = std::move(other);
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept
{
    if (this != &other) {
        if (m_vm)
            sqlite3_finalize(m_vm);
        m_db = std::exchange(other.m_db, nullptr);
        m_vm = std::exchange(other.m_vm, nullptr);
    }
    return *this;
}

void CppSQLite3Statement::bind(int param, const char* value)
{
    checkVM();
    // SQLITE_TRANSIENT makes SQLite copy the text, so value may be freed right after the call; -1
    // reads it up to its terminator.
    checkBind(sqlite3_bind_text(m_vm, param, value, -1, SQLITE_TRANSIENT));
}

void CppSQLite3Statement::bind(int param, int value)
{
    checkVM();
    checkBind(sqlite3_bind_int(m_vm, param, value));
}

void CppSQLite3Statement::bind(int param, long long value)
{
    checkVM();
    checkBind(sqlite3_bind_int64(m_vm, param, value));
}

void CppSQLite3Statement::bindNull(int param)
{
    checkVM();
    checkBind(sqlite3_bind_null(m_vm, param));
}

int CppSQLite3Statement::execDML()
{
    checkVM();
    const int result = sqlite3_step(m_vm);
    // A statement that yields a row is still taken as done; only its first step runs before the
    // reset.
    if (result == SQLITE_DONE || result == SQLITE_ROW) {
        const int changes = sqlite3_changes(m_db);
        // Resetting keeps the bindings, so the next run can change just some of the parameters.
        sqlite3_reset(m_vm);
        return changes;
    }
    const int code = sqlite3_errcode(m_db);
    const std::string message = sqlite3_errmsg(m_db);
    // Resetting after a failure readies the statement for another run; the code and message were
    // copied first because reset can overwrite them.
    sqlite3_reset(m_vm);
    throw CppSQLite3Exception(code, message.c_str());
}

CppSQLite3Query CppSQLite3Statement::execQuery()
{
    checkVM();
    const int result = sqlite3_step(m_vm);
    if (result == SQLITE_DONE)
        return CppSQLite3Query(m_db, m_vm, true, false);
    if (result == SQLITE_ROW)
        return CppSQLite3Query(m_db, m_vm, false, false);
    const int code = sqlite3_errcode(m_db);
    const std::string message = sqlite3_errmsg(m_db);
    sqlite3_reset(m_vm);
    throw CppSQLite3Exception(code, message.c_str());
}

void CppSQLite3Statement::reset()
{
    checkVM();
    sqlite3_reset(m_vm);
    // Unlike the reset after execDML, this also sets every parameter back to NULL.
    sqlite3_clear_bindings(m_vm);
}

void CppSQLite3Statement::finalize()
{
    if (m_vm) {
        sqlite3_finalize(m_vm);
        m_vm = nullptr;
    }
}

void CppSQLite3Statement::checkVM() const
{
    if (!m_vm)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Statement::checkBind(int result) const
{
    if (result != SQLITE_OK)
        throw CppSQLite3Exception(result, "Error binding parameter");
}
