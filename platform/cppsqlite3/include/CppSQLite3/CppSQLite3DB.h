// One connection to an SQLite database file, opened in the serialized threading mode so that more
// than one thread may use it. Every failure throws CppSQLite3Exception.
#pragma once

#include "CppSQLite3/CppSQLite3Exception.h"
#include "CppSQLite3/CppSQLite3Query.h"
#include "CppSQLite3/CppSQLite3Statement.h"

struct sqlite3;

class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    // Closes the connection; a refusal is not reported here (use close()).
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens or creates the file (UTF-8 path); an open connection is closed first.
    void open(const char* file);
    // Throws "Unable to close database" when SQLite refuses (statements still alive); the
    // connection then stays open.
    void close();
    bool isOpen() const { return m_db != nullptr; }

    void setBusyTimeout(int milliseconds);

    // Runs one or more statements that give no rows; the rows the last one changed.
    int execDML(const char* sql);
    CppSQLite3Query execQuery(const char* sql);
    // The first column of the first row as an integer; throws when there is no row.
    int execScalar(const char* sql);
    CppSQLite3Statement compileStatement(const char* sql);

private:
    void checkDB() const;
    struct sqlite3_stmt* compile(const char* sql);

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 60000;
};
