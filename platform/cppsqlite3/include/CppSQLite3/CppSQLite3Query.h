// The rows of a query, read one at a time. Texts are UTF-8.
#pragma once

#include "CppSQLite3/CppSQLite3Exception.h"

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    // Takes over a statement that has just been stepped; eof tells whether it gave no row. When the
    // query owns the statement it finalizes it, otherwise it only resets it.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* vm, bool eof, bool ownsVm);
    ~CppSQLite3Query();
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

    bool eof() const;
    void nextRow();
    void finalize();

    int numFields() const;
    int fieldIndex(const char* field) const;
    const char* fieldName(int field) const;
    bool fieldIsNull(int field) const;

    // A column's text, or nullValue when it is NULL.
    const char* getStringField(int field, const char* nullValue = "") const;
    const char* getStringField(const char* field, const char* nullValue = "") const;
    int getIntField(int field, int nullValue = 0) const;
    int getIntField(const char* field, int nullValue = 0) const;
    long long getInt64Field(int field, long long nullValue = 0) const;
    long long getInt64Field(const char* field, long long nullValue = 0) const;

private:
    void checkVM() const;
    void checkField(int field) const;
    void release() noexcept;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_vm = nullptr;
    bool m_eof = true;
    bool m_ownsVm = false;
    int m_numFields = 0;
};
