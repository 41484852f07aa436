// The functions of the QuarneBase library.
//
// Every function returns a 32-bit result, negative on failure. A BSTR handed out is freed by the
// receiver with SysFreeString; narrow text handed out by the QuarneBase_ entry points is a
// CoTaskMemAlloc block freed with CoTaskMemFree (the inline std::string forms below do that).
// Nothing throws across the library's boundary.
#pragma once

#include <stdarg.h>

#include <string>

#include <windows.h>
#include <oleauto.h>
#include <objbase.h>

#include "ICallbackTimer.h"
#include "IDataStruct.h"
#include "IGeneralBuffer.h"
#include "ILogController.h"
#include "INamedObjects.h"

#ifdef QUARNEBASE_BUILD
#define QUARNEBASE_API
#else
#define QUARNEBASE_API __declspec(dllimport)
#endif

extern "C" {

QUARNEBASE_API HRESULT QuarneBase_AssertOut(LPCWSTR file, int line, LPCWSTR condition, LPCWSTR message);
QUARNEBASE_API HRESULT QuarneBase_XLogV(ULONG level, LPCWSTR module, LPCWSTR format, va_list arguments);
QUARNEBASE_API HRESULT QuarneBase_GetLogController(ILogController** controller);
QUARNEBASE_API HRESULT QuarneBase_GetAppDir(BSTR* folder);
QUARNEBASE_API HRESULT QuarneBase_CreateObjectNative(REFCLSID classId, REFIID interfaceId, void** object);
QUARNEBASE_API HRESULT QuarneBase_GetNamedObject(LPCWSTR name, REFCLSID classId, REFIID interfaceId, void** object);
QUARNEBASE_API HRESULT QuarneBase_EnableNamedObject(LPCWSTR name, REFGUID id);
QUARNEBASE_API HRESULT QuarneBase_SetTimer(ULONG milliseconds, BOOL repeat, ICallbackTimer* sink, ULONG_PTR userData,
                                           ULONG* timerId);
QUARNEBASE_API HRESULT QuarneBase_KillTimer(ULONG timerId);
QUARNEBASE_API HRESULT QuarneBase_TransformUtf8BufferToBSTR(IGeneralBuffer* buffer, BSTR* text);
QUARNEBASE_API HRESULT QuarneBase_TransformAnsiBufferToBSTR(IGeneralBuffer* buffer, BSTR* text);
QUARNEBASE_API HRESULT QuarneBase_TransformWStringToUtf8String(LPCWSTR text, char** utf8);
QUARNEBASE_API HRESULT QuarneBase_Wchar_tToString(LPCWSTR text, char** ansi);
QUARNEBASE_API HRESULT QuarneBase_MultiByteToWideChar(UINT codePage, const char* text, BSTR* wide);
QUARNEBASE_API HRESULT QuarneBase_RC4Encrypt(LPCWSTR key, LPCWSTR text, BSTR* encrypted);
QUARNEBASE_API HRESULT QuarneBase_RC4Decrypt(LPCWSTR key, LPCWSTR encrypted, BSTR* text);
QUARNEBASE_API HRESULT QuarneBase_CurURLDecode(const char* text, char** decoded);
QUARNEBASE_API HRESULT QuarneBase_GetFileSize(LPCWSTR path, ULONG* size);
QUARNEBASE_API HRESULT QuarneBase_GetLiveObjectCount(LONG* count);
QUARNEBASE_API HRESULT QuarneBase_GetAssertOutCount(ULONG* count);

}  // extern "C"

namespace QuarneBase {

namespace Detail {
// Copies a CoTaskMemAlloc text handed out by the library into out and frees it.
inline HRESULT TakeNarrow(HRESULT result, char* text, std::string& out)
{
    if (SUCCEEDED(result) && text) {
        try {
            out.assign(text);
        } catch (...) {
            result = E_OUTOFMEMORY;
        }
    }
    CoTaskMemFree(text);
    return result;
}
}  // namespace Detail

// Reports a failed check (log line at level 64, debugger output) and returns; never aborts.
inline HRESULT AssertOut(LPCWSTR file, int line, LPCWSTR condition, LPCWSTR message)
{
    return QuarneBase_AssertOut(file, line, condition, message);
}

// One log line. The format follows Microsoft's wide printf rules: %s, %ls and %ws take wide text;
// %hs and %S take narrow text in the ANSI code page (UTF-8 text is converted to wide by the caller
// first); %I64d, %lld and %Iu take 64-bit and pointer-sized integers; %n writes nothing. Trailing
// line breaks are dropped. Levels in use: 16, 32, 64.
inline HRESULT XLogV(ULONG level, LPCWSTR module, LPCWSTR format, va_list arguments)
{
    return QuarneBase_XLogV(level, module, format, arguments);
}

inline HRESULT GetLogController(ILogController** controller) { return QuarneBase_GetLogController(controller); }

// The folder of the running program, ending in "\".
inline HRESULT GetAppDir(BSTR* folder) { return QuarneBase_GetAppDir(folder); }

// Makes a record, an array, a buffer or a log appender.
inline HRESULT CreateObjectNative(REFCLSID classId, REFIID interfaceId, void** object)
{
    return QuarneBase_CreateObjectNative(classId, interfaceId, object);
}

// "DebugSetImpl" (IDebugSet) or "SoftwareHelpImpl" (ISoftwareHelp); classId may be GUID_NULL.
inline HRESULT GetNamedObject(LPCWSTR name, REFCLSID classId, REFIID interfaceId, void** object)
{
    return QuarneBase_GetNamedObject(name, classId, interfaceId, object);
}

inline HRESULT EnableNamedObject(LPCWSTR name, REFGUID id) { return QuarneBase_EnableNamedObject(name, id); }

// Starts a timer whose ticks call sink->OnTimer on this thread; the thread must run a message loop.
// A timer that does not repeat ends after its first tick. The library holds a reference to the
// sink until the timer ends. Ids are never 0 or -1.
inline HRESULT SetTimer(ULONG milliseconds, BOOL repeat, ICallbackTimer* sink, ULONG_PTR userData, ULONG* timerId)
{
    return QuarneBase_SetTimer(milliseconds, repeat, sink, userData, timerId);
}

// Ends a timer from any thread; S_FALSE when no such timer runs (any more).
inline HRESULT KillTimer(ULONG timerId) { return QuarneBase_KillTimer(timerId); }

// The buffer's bytes up to the first zero byte, as UTF-8 (strict) or ANSI code-page text.
inline HRESULT TransformUtf8BufferToBSTR(IGeneralBuffer* buffer, BSTR* text)
{
    return QuarneBase_TransformUtf8BufferToBSTR(buffer, text);
}
inline HRESULT TransformAnsiBufferToBSTR(IGeneralBuffer* buffer, BSTR* text)
{
    return QuarneBase_TransformAnsiBufferToBSTR(buffer, text);
}

// Wide text to UTF-8; fails on unpaired surrogates.
inline HRESULT TransformWStringToUtf8String(LPCWSTR text, std::string& utf8)
{
    char* out = nullptr;
    const HRESULT result = QuarneBase_TransformWStringToUtf8String(text, &out);
    return Detail::TakeNarrow(result, out, utf8);
}

// Wide text to the ANSI code page; fails when a character has no exact equivalent there.
inline HRESULT Wchar_tToString(LPCWSTR text, std::string& ansi)
{
    char* out = nullptr;
    const HRESULT result = QuarneBase_Wchar_tToString(text, &out);
    return Detail::TakeNarrow(result, out, ansi);
}

// Narrow text in the given code page (CP_UTF8, CP_ACP, ...) to wide; fails on invalid bytes.
inline HRESULT MultiByteToWideChar(UINT codePage, const char* text, BSTR* wide)
{
    return QuarneBase_MultiByteToWideChar(codePage, text, wide);
}

// RC4 over the text's UTF-8 bytes, keyed by the key's UTF-8 bytes and a fresh random nonce; the
// result is hex text. Any text round-trips; decrypting with another key fails or gives other text.
inline HRESULT RC4Encrypt(LPCWSTR key, LPCWSTR text, BSTR* encrypted)
{
    return QuarneBase_RC4Encrypt(key, text, encrypted);
}
inline HRESULT RC4Decrypt(LPCWSTR key, LPCWSTR encrypted, BSTR* text)
{
    return QuarneBase_RC4Decrypt(key, encrypted, text);
}

// Decodes %xx escapes and "+" (a blank); a malformed escape or an escaped zero byte is a failure.
inline HRESULT CurURLDecode(const char* text, std::string& decoded)
{
    char* out = nullptr;
    const HRESULT result = QuarneBase_CurURLDecode(text, &out);
    return Detail::TakeNarrow(result, out, decoded);
}

// Size of a file below 4 GiB.
inline HRESULT GetFileSize(LPCWSTR path, ULONG* size) { return QuarneBase_GetFileSize(path, size); }

// Test seams: objects of the library alive now, and assertion reports since the process started.
inline HRESULT GetLiveObjectCount(LONG* count) { return QuarneBase_GetLiveObjectCount(count); }
inline HRESULT GetAssertOutCount(ULONG* count) { return QuarneBase_GetAssertOutCount(count); }

}  // namespace QuarneBase
