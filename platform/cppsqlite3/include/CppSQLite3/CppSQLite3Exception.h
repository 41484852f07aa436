// The one error type of the SQLite wrapper.
#pragma once

#include <string>

// Error code of the wrapper's own checks (a closed connection, a finished statement, ...).
const int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // message is UTF-8 text or null.
    CppSQLite3Exception(int errorCode, const char* message);

    int errorCode() const { return m_errorCode; }
    // "<code name>[<code>]: <message>", for example "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer".
    const char* errorMessage() const { return m_message.c_str(); }

    // The symbolic name of a wrapper or SQLite result code, "UNKNOWN_ERROR" when it has none.
    static const char* errorCodeAsString(int errorCode);

private:
    int m_errorCode;
    std::string m_message;
};
