/*
 * Wraps a stepped statement as a cursor over its rows: eof and the column count are captured when
 * it is built, nextRow steps on, and each getter reads the current row after checkField confirms a
 * handle, a row and an index in range. release chooses between finalize and reset by ownership, so
 * a query made from a CppSQLite3Statement hands that statement back ready to run again. Lookups by
 * name scan the column names from the start on every call.
 */
#include "CppSQLite3/CppSQLite3Query.h"

#include <string.h>

#include <utility>

#include <sqlite3.h>

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* vm, bool eof, bool ownsVm)
    : m_db(db), m_vm(vm), m_eof(eof), m_ownsVm(ownsVm), m_numFields(vm ? sqlite3_column_count(vm) : 0)
{
}

CppSQLite3Query::~CppSQLite3Query()
{
    release();
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
{
    *this = std::move(other);
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        release();
        m_db = std::exchange(other.m_db, nullptr);
        m_vm = std::exchange(other.m_vm, nullptr);
        // The moved-from query is left empty and at eof, so its destructor releases nothing.
        m_eof = std::exchange(other.m_eof, true);
        m_ownsVm = std::exchange(other.m_ownsVm, false);
        m_numFields = std::exchange(other.m_numFields, 0);
    }
    return *this;
}

void CppSQLite3Query::release() noexcept
{
    if (m_vm) {
        if (m_ownsVm)
            sqlite3_finalize(m_vm);
        else
            sqlite3_reset(m_vm);
    }
    m_vm = nullptr;
    m_eof = true;
    m_numFields = 0;
}

void CppSQLite3Query::finalize()
{
    release();
}

bool CppSQLite3Query::eof() const
{
    checkVM();
    return m_eof;
}

void CppSQLite3Query::nextRow()
{
    checkVM();
    const int result = sqlite3_step(m_vm);
    // At the end the statement is kept as it is, not reset, so eof() reports true and every field
    // getter throws "No current row".
    if (result == SQLITE_DONE) {
        m_eof = true;
    } else if (result != SQLITE_ROW) {
        // The error code and message are copied before release, because finalize or reset can
        // replace the connection's error state.
        const int code = sqlite3_errcode(m_db);
        const std::string message = sqlite3_errmsg(m_db);
        release();
        throw CppSQLite3Exception(code, message.c_str());
    }
}

int CppSQLite3Query::numFields() const
{
    checkVM();
    return m_numFields;
}

int CppSQLite3Query::fieldIndex(const char* field) const
{
    checkVM();
    if (field) {
        for (int i = 0; i < m_numFields; ++i) {
            const char* name = sqlite3_column_name(m_vm, i);
            // The first column with an equal name wins, so for two columns both named "id" the
            // earlier index is returned; a null name skips the loop and reaches the throw.
            if (name && strcmp(field, name) == 0)
                return i;
        }
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::fieldName(int field) const
{
    checkField(field);
    return sqlite3_column_name(m_vm, field);
}

bool CppSQLite3Query::fieldIsNull(int field) const
{
    checkField(field);
    return sqlite3_column_type(m_vm, field) == SQLITE_NULL;
}

const char* CppSQLite3Query::getStringField(int field, const char* nullValue) const
{
    if (fieldIsNull(field))
        return nullValue;
    // The text belongs to the statement and stays valid only until the row changes or the query is
    // released.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_vm, field));
}

const char* CppSQLite3Query::getStringField(const char* field, const char* nullValue) const
{
    return getStringField(fieldIndex(field), nullValue);
}

int CppSQLite3Query::getIntField(int field, int nullValue) const
{
    if (fieldIsNull(field))
        return nullValue;
    return sqlite3_column_int(m_vm, field);
}

int CppSQLite3Query::getIntField(const char* field, int nullValue) const
{
    return getIntField(fieldIndex(field), nullValue);
}

long long CppSQLite3Query::getInt64Field(int field, long long nullValue) const
{
    if (fieldIsNull(field))
        return nullValue;
    return sqlite3_column_int64(m_vm, field);
}

long long CppSQLite3Query::getInt64Field(const char* field, long long nullValue) const
{
    return getInt64Field(fieldIndex(field), nullValue);
}

void CppSQLite3Query::checkVM() const
{
    if (!m_vm)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Query::checkField(int field) const
{
    checkVM();
    // After the last nextRow, or on a query that gave no row, every field access stops here.
    if (m_eof)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "No current row");
    if (field < 0 || field >= m_numFields)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}
