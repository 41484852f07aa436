// The process-wide log: a controller that hands every XLogV line to its appenders.
#pragma once

#include <windows.h>
#include <unknwn.h>

// An appender receives each log line. AddAppender configures it once with its attribute text, a
// sequence of name="value" pairs separated by blanks:
//
//   file appender:   enable ("true"/"false"), path, time_fmt (%Y %m %d %H %M %S %%), alignmode
//                    (1 right, 2 left) and tagwidth for the module column, outlvl (lines of a
//                    higher level are not written), rewind ("1": start the file anew), maxsize
//                    (bytes; the log then goes on in "<name>_<n>.log"), encrypt (only "0").
//                    dmplvl, dmplogcount, dmpfilecount and dmpfileglobalcount are accepted and
//                    have no effect.
//   memory appender: buf_size, the number of most recent lines kept.
//
// Placeholders in path: ${PP} the program folder without its final "\", ${PID} the process id,
// ${DATE} the local date (yyyymmdd), ${T} the local time the file was opened (yyyymmddHHMMSS).
// Files are UTF-8, one line per call, each "time [thread] [level] text".
struct ILogAppender : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Configure(LPCWSTR attributes, LPCWSTR programFolder) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const SYSTEMTIME* time, ULONG threadId, ULONG level,
                                            LPCWSTR module, LPCWSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// The memory appender's read side: the kept lines, oldest first.
struct IMemoryAppender : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLine(ULONG index, BSTR* line) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

struct ILogController : public IUnknown {
    // programFolder: the folder that ${PP} names (by default the program folder). settingsFile, the
    // program's debugset.ini, is accepted for the record: the appenders' attributes carry the set-up.
    virtual HRESULT STDMETHODCALLTYPE Init(BSTR settingsFile, BSTR programFolder) = 0;
    // Configures the appender with its attributes and adds it under the name, replacing an
    // appender of the same name. An appender that cannot be configured is not added.
    virtual HRESULT STDMETHODCALLTYPE AddAppender(BSTR name, ILogAppender* appender, BSTR attributes) = 0;
    // Keeps the memory log alive with the controller (null lets it go).
    virtual HRESULT STDMETHODCALLTYPE SetMemoryLog(IMemoryAppender* memoryLog) = 0;
    // Closes and releases every appender and the memory log.
    virtual HRESULT STDMETHODCALLTYPE Uninit() = 0;
};

// {1A614FA2-0B85-4B5B-A13B-9C4DF28BA898}
inline constexpr IID IID_ILogAppender = {0x1a614fa2, 0x0b85, 0x4b5b, {0xa1, 0x3b, 0x9c, 0x4d, 0xf2, 0x8b, 0xa8, 0x98}};
// {E3C5777D-1DD2-4AB4-809B-F9322EA79A10}
inline constexpr IID IID_IMemoryAppender = {0xe3c5777d, 0x1dd2, 0x4ab4, {0x80, 0x9b, 0xf9, 0x32, 0x2e, 0xa7, 0x9a, 0x10}};
// {3FE4135A-D831-4B26-A26A-D9C9171E72BD}
inline constexpr IID IID_ILogController = {0x3fe4135a, 0xd831, 0x4b26, {0xa2, 0x6a, 0xd9, 0xc9, 0x17, 0x1e, 0x72, 0xbd}};
// {9CF19A0D-E02F-4B0A-BCD5-A74B5CC165B2}
inline constexpr CLSID CLSID_MemoryAppender = {0x9cf19a0d, 0xe02f, 0x4b0a, {0xbc, 0xd5, 0xa7, 0x4b, 0x5c, 0xc1, 0x65, 0xb2}};
// {0DD7A927-D29C-4FF1-872F-87BECDD93A29}
inline constexpr CLSID CLSID_FileAppender = {0x0dd7a927, 0xd29c, 0x4ff1, {0x87, 0x2f, 0x87, 0xbe, 0xcd, 0xd9, 0x3a, 0x29}};

__CRT_UUID_DECL(ILogAppender, 0x1a614fa2, 0x0b85, 0x4b5b, 0xa1, 0x3b, 0x9c, 0x4d, 0xf2, 0x8b, 0xa8, 0x98)
__CRT_UUID_DECL(IMemoryAppender, 0xe3c5777d, 0x1dd2, 0x4ab4, 0x80, 0x9b, 0xf9, 0x32, 0x2e, 0xa7, 0x9a, 0x10)
__CRT_UUID_DECL(ILogController, 0x3fe4135a, 0xd831, 0x4b26, 0xa2, 0x6a, 0xd9, 0xc9, 0x17, 0x1e, 0x72, 0xbd)
