// The library's exported functions: argument checks, then the classes that do the work. No C++
// exception leaves this file.
#include "QuarneBase/QuarneBaseApi.h"

#include <string.h>
#include <wchar.h>

#include <new>
#include <string>

#include "AppDir.h"
#include "ComObject.h"
#include "DataStruct.h"
#include "DebugSet.h"
#include "FileAppender.h"
#include "GeneralArray.h"
#include "GeneralBuffer.h"
#include "LiveObjects.h"
#include "LogController.h"
#include "LogFormatter.h"
#include "MemoryAppender.h"
#include "Rc4Text.h"
#include "Results.h"
#include "SoftwareHelp.h"
#include "TextConvert.h"
#include "TimerRegistry.h"
#include "UrlDecode.h"

using namespace QuarneBase;

namespace {

// Counts every QuarneBase_AssertOut call. The count rises before the report is built, so a report
// that fails still counts. QuarneBase_GetAssertOutCount reads it without resetting it.
volatile LONG g_assertReports = 0;

// Runs the work and returns its HRESULT. std::bad_alloc becomes E_OUTOFMEMORY and any other
// exception becomes E_UNEXPECTED, so every exported function that uses it returns a code instead
// of throwing.
template <class Work>
HRESULT Guarded(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Removes trailing CR and LF in any mix, so "done\r\n" becomes "done". The logged text then
// carries no line end of its own; FileAppender::Write adds its own "\r\n".
void TrimLineEnd(std::wstring& text)
{
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
}

// The buffer's bytes up to the first zero byte.
HRESULT BufferText(IGeneralBuffer* buffer, const char** data, size_t* length)
{
    if (!buffer)
        return E_INVALIDARG;
    BYTE* bytes = nullptr;
    ULONG count = 0;
    HRESULT result = buffer->GetBuffer(&bytes);
    if (SUCCEEDED(result))
        result = buffer->GetLength(&count);
    if (FAILED(result))
        return result;
    // Forces the count to zero so the scan below never reads through a null pointer whatever
    // GetLength reported.
    if (!bytes)
        count = 0;
    size_t end = 0;
    // Stops at the first zero byte: for the 5 bytes "hi\0xy" the length is 2.
    while (end < count && bytes[end])
        ++end;
    *data = reinterpret_cast<const char*>(bytes);
    *length = end;
    return S_OK;
}

// Decodes the buffer's text with the given code page into a new BSTR. The out pointer is checked
// before the buffer, and a decoding failure gives kInvalidText.
HRESULT BufferToBstr(IGeneralBuffer* buffer, UINT codePage, BSTR* text)
{
    if (!text)
        return E_POINTER;
    const char* data = nullptr;
    size_t length = 0;
    HRESULT result = BufferText(buffer, &data, &length);
    if (FAILED(result))
        return result;
    std::wstring wide;
    if (!NarrowToWide(codePage, data, length, wide))
        return kInvalidText;
    return AllocateBstr(wide, text);
}

}  // namespace

extern "C" {

HRESULT QuarneBase_AssertOut(LPCWSTR file, int line, LPCWSTR condition, LPCWSTR message)
{
    InterlockedIncrement(&g_assertReports);
    return Guarded([&] {
        std::wstring report = L"AssertOut: ";
        report += file ? file : L"";
        report += L"(" + std::to_wstring(line) + L")";
        if (condition && *condition) {
            report += L": ";
            report += condition;
        }
        if (message && *message) {
            report += L" ";
            report += message;
        }
        // Logged at level 64 with an empty module name. The appender's output level decides
        // whether the line reaches a file.
        LogController::Instance().WriteLine(64, L"", report.c_str());
        // The newline is added only after the log write, because only the debugger output needs an
        // explicit line end.
        report += L"\n";
        OutputDebugStringW(report.c_str());
        return S_OK;
    });
}

// The argument list is consumed once by FormatLogText, so it cannot be reused after this call.
HRESULT QuarneBase_XLogV(ULONG level, LPCWSTR module, LPCWSTR format, va_list arguments)
{
    if (!format)
        return E_INVALIDARG;
    return Guarded([&] {
        std::wstring text = FormatLogText(format, arguments);
        TrimLineEnd(text);
        LogController::Instance().WriteLine(level, module, text.c_str());
        return S_OK;
    });
}

// Hands out the single LogController with one added reference, which the caller must release.
HRESULT QuarneBase_GetLogController(ILogController** controller)
{
    if (!controller)
        return E_POINTER;
    return Guarded([&] {
        *controller = &LogController::Instance();
        (*controller)->AddRef();
        return S_OK;
    });
}

HRESULT QuarneBase_GetAppDir(BSTR* folder)
{
    if (!folder)
        return E_POINTER;
    return Guarded([&] {
        std::wstring path;
        const HRESULT result = GetProgramFolder(path);
        return FAILED(result) ? result : AllocateBstr(path, folder);
    });
}

HRESULT QuarneBase_CreateObjectNative(REFCLSID classId, REFIID interfaceId, void** object)
{
    // The out pointer is cleared first, so every failure below leaves it null.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return Guarded([&] {
        if (IsEqualCLSID(classId, CLSID_DataStruct))
            return CreateAndQuery<DataStruct>(interfaceId, object);
        if (IsEqualCLSID(classId, CLSID_GeneralArray))
            return CreateAndQuery<GeneralArray>(interfaceId, object);
        if (IsEqualCLSID(classId, CLSID_GeneralBuffer))
            return CreateAndQuery<GeneralBuffer>(interfaceId, object);
        if (IsEqualCLSID(classId, CLSID_FileAppender))
            return CreateAndQuery<FileAppender>(interfaceId, object);
        if (IsEqualCLSID(classId, CLSID_MemoryAppender))
            return CreateAndQuery<MemoryAppender>(interfaceId, object);
        // Any class identifier outside the five listed gets CLASS_E_CLASSNOTAVAILABLE.
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

// Dispatches on the exact, case-sensitive name. A classId of GUID_NULL accepts whichever class the
// name selects, and an unknown name gives kNotFound.
HRESULT QuarneBase_GetNamedObject(LPCWSTR name, REFCLSID classId, REFIID interfaceId, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!name)
        return E_INVALIDARG;
    return Guarded([&]() -> HRESULT {
        if (wcscmp(name, L"DebugSetImpl") == 0) {
            if (!IsEqualCLSID(classId, GUID_NULL) && !IsEqualCLSID(classId, CLSID_DebugSetImpl))
                return CLASS_E_CLASSNOTAVAILABLE;
            std::wstring path;
            const HRESULT result = DebugSet::SettingsFilePath(path);
            if (FAILED(result))
                return result;
            // The settings object is made only when the settings file exists, so a caller can tell
            // "no settings" from "setting absent".
            if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            DebugSet* settings = new DebugSet(path);
            const HRESULT query = settings->QueryInterface(interfaceId, object);
            settings->Release();
            return query;
        }
        if (wcscmp(name, L"SoftwareHelpImpl") == 0) {
            if (!IsEqualCLSID(classId, GUID_NULL) && !IsEqualCLSID(classId, CLSID_SoftwareHelpImpl))
                return CLASS_E_CLASSNOTAVAILABLE;
            return CreateAndQuery<SoftwareHelp>(interfaceId, object);
        }
        return kNotFound;
    });
}

// Both arguments are ignored and the call always succeeds.
HRESULT QuarneBase_EnableNamedObject(LPCWSTR, REFGUID)
{
    // Named objects are made on request and need no release at the end of a run.
    return S_OK;
}

// Argument checks, including for the sink and timerId, happen in TimerRegistry::Set.
HRESULT QuarneBase_SetTimer(ULONG milliseconds, BOOL repeat, ICallbackTimer* sink, ULONG_PTR userData, ULONG* timerId)
{
    return Guarded([&] { return TimerRegistry::Instance().Set(milliseconds, repeat, sink, userData, timerId); });
}

HRESULT QuarneBase_KillTimer(ULONG timerId)
{
    return Guarded([&] { return TimerRegistry::Instance().Kill(timerId); });
}

HRESULT QuarneBase_TransformUtf8BufferToBSTR(IGeneralBuffer* buffer, BSTR* text)
{
    return Guarded([&] { return BufferToBstr(buffer, CP_UTF8, text); });
}

HRESULT QuarneBase_TransformAnsiBufferToBSTR(IGeneralBuffer* buffer, BSTR* text)
{
    return Guarded([&] { return BufferToBstr(buffer, CP_ACP, text); });
}

// The whole zero-terminated text is converted. A null text is E_INVALIDARG, a conversion failure
// is kInvalidText, and the result comes from AllocateNarrow.
HRESULT QuarneBase_TransformWStringToUtf8String(LPCWSTR text, char** utf8)
{
    if (!utf8)
        return E_POINTER;
    if (!text)
        return E_INVALIDARG;
    return Guarded([&] {
        std::string out;
        if (!WideToUtf8(text, wcslen(text), out))
            return kInvalidText;
        return AllocateNarrow(out, utf8);
    });
}

// Same steps as the UTF-8 variant, but WideToAnsi uses the ANSI code page.
HRESULT QuarneBase_Wchar_tToString(LPCWSTR text, char** ansi)
{
    if (!ansi)
        return E_POINTER;
    if (!text)
        return E_INVALIDARG;
    return Guarded([&] {
        std::string out;
        if (!WideToAnsi(text, wcslen(text), out))
            return kInvalidText;
        return AllocateNarrow(out, ansi);
    });
}

// The code page is passed straight to NarrowToWide, and the text is read up to its first zero
// byte.
HRESULT QuarneBase_MultiByteToWideChar(UINT codePage, const char* text, BSTR* wide)
{
    if (!wide)
        return E_POINTER;
    if (!text)
        return E_INVALIDARG;
    return Guarded([&] {
        std::wstring out;
        if (!NarrowToWide(codePage, text, strlen(text), out))
            return kInvalidText;
        return AllocateBstr(out, wide);
    });
}

// Both key and text are required, and DecryptText's counterpart below needs the same key.
HRESULT QuarneBase_RC4Encrypt(LPCWSTR key, LPCWSTR text, BSTR* encrypted)
{
    if (!encrypted)
        return E_POINTER;
    if (!key || !text)
        return E_INVALIDARG;
    return Guarded([&] {
        std::wstring out;
        const HRESULT result = EncryptText(key, text, out);
        return FAILED(result) ? result : AllocateBstr(out, encrypted);
    });
}

HRESULT QuarneBase_RC4Decrypt(LPCWSTR key, LPCWSTR encrypted, BSTR* text)
{
    if (!text)
        return E_POINTER;
    if (!key || !encrypted)
        return E_INVALIDARG;
    return Guarded([&] {
        std::wstring out;
        const HRESULT result = DecryptText(key, encrypted, out);
        return FAILED(result) ? result : AllocateBstr(out, text);
    });
}

// The input is not checked here; a null text is left for DecodeUrlText to report.
HRESULT QuarneBase_CurURLDecode(const char* text, char** decoded)
{
    if (!decoded)
        return E_POINTER;
    return Guarded([&] {
        std::string out;
        const HRESULT result = DecodeUrlText(text, out);
        return FAILED(result) ? result : AllocateNarrow(out, decoded);
    });
}

// Only Win32 calls run here, so it is not wrapped in Guarded. Directories give ERROR_DIRECTORY. A
// file of 4 GiB or more has a nonzero high part that cannot fit a ULONG, so it gives
// ERROR_FILE_TOO_LARGE.
HRESULT QuarneBase_GetFileSize(LPCWSTR path, ULONG* size)
{
    if (!size)
        return E_POINTER;
    if (!path)
        return E_INVALIDARG;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return LastErrorResult();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    if (data.nFileSizeHigh)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    *size = data.nFileSizeLow;
    return S_OK;
}

HRESULT QuarneBase_GetLiveObjectCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = LiveObjects::Count();
    return S_OK;
}

// Compare-exchange of 0 with 0 reads the counter atomically without changing it.
HRESULT QuarneBase_GetAssertOutCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<ULONG>(InterlockedCompareExchange(&g_assertReports, 0, 0));
    return S_OK;
}

}  // extern "C"
