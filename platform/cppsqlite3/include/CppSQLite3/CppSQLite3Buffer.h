// SQL text made with SQLite's own printf (%q quotes a text, %lld takes a 64-bit integer; there is
// no %I64d).
#pragma once

struct sqlite3;

class CppSQLite3Buffer {
public:
    CppSQLite3Buffer() = default;
    ~CppSQLite3Buffer();
    CppSQLite3Buffer(const CppSQLite3Buffer&) = delete;
    CppSQLite3Buffer& operator=(const CppSQLite3Buffer&) = delete;

    // Replaces the text; throws CppSQLite3Exception when no memory is left.
    const char* format(const char* format, ...);
    operator const char*() const { return m_text ? m_text : ""; }

private:
    char* m_text = nullptr;
};
