/*
 * Holds SQL text built by SQLite's printf: each format call frees the previous text before
 * building the next, and the destructor frees whatever text remains.
 */
#include "CppSQLite3/CppSQLite3Buffer.h"

#include <stdarg.h>

#include <sqlite3.h>

#include "CppSQLite3/CppSQLite3Exception.h"

CppSQLite3Buffer::~CppSQLite3Buffer()
{
    sqlite3_free(m_text);
}

const char* CppSQLite3Buffer::format(const char* format, ...)
{
    sqlite3_free(m_text);
    va_list arguments;
    va_start(arguments, format);
    m_text = sqlite3_vmprintf(format, arguments);
    va_end(arguments);
    if (!m_text)
        throw CppSQLite3Exception(SQLITE_NOMEM, "Unable to format the statement");
    return m_text;
}
