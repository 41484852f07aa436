// A prepared statement with numbered parameters (from 1). Texts are UTF-8.
#pragma once

#include "CppSQLite3/CppSQLite3Exception.h"
#include "CppSQLite3/CppSQLite3Query.h"

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* vm);
    ~CppSQLite3Statement();
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;

    void bind(int param, const char* value);  // a null value binds NULL
    void bind(int param, int value);
    void bind(int param, long long value);
    void bindNull(int param);

    // Runs a statement that gives no rows; the number of rows it changed. The statement can then be
    // bound and run again.
    int execDML();
    // Runs a statement that gives rows; the query resets the statement when it ends.
    CppSQLite3Query execQuery();

    void reset();
    void finalize();

private:
    void checkVM() const;
    void checkBind(int result) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_vm = nullptr;
};
