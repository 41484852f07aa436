/*
 * Holds what every export shares: the module handle and critical section set up in DllMain on
 * process attach, the single job slot, and the call record. LibraryLock depends on the attach step
 * having initialised the section. RecordCall reopens and appends to the record file on each call.
 */
#include "Library.h"

#include <stdarg.h>
#include <stdio.h>

#include "PrinterSettings.h"
#include "SpoolJob.h"

namespace pplb {
namespace {

HMODULE g_module = nullptr;
CRITICAL_SECTION g_lock;

}  // namespace

HMODULE LibraryModule() { return g_module; }

LibraryLock::LibraryLock() { EnterCriticalSection(&g_lock); }
LibraryLock::~LibraryLock() { LeaveCriticalSection(&g_lock); }

std::unique_ptr<SpoolJob>& CurrentJob()
{
    static std::unique_ptr<SpoolJob> job;
    return job;
}

void RecordCall(const char* format, ...)
{
    // Settings are read on every call, so naming or clearing the record file takes effect on the
    // next call. An empty path turns recording off.
    const std::wstring file = ReadPrinterSettings().callRecord;
    if (file.empty())
        return;
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    // Three bytes are kept back for CR and LF. If the text is cut, or _vsnprintf fails, the length
    // is clamped to 2045, so the line end always fits within the 2048 bytes.
    int length = _vsnprintf(line, sizeof(line) - 3, format, arguments);
    va_end(arguments);
    if (length < 0 || length > static_cast<int>(sizeof(line)) - 3)
        length = static_cast<int>(sizeof(line)) - 3;
    line[length++] = '\r';
    line[length++] = '\n';
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(handle, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(handle);
}

std::string Quoted(const char* text)
{
    if (!text)
        return "(null)";
    return std::string("\"") + text + "\"";
}

}  // namespace pplb

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        pplb::g_module = instance;
        InitializeCriticalSection(&pplb::g_lock);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // The job is released only when the library is unloaded by FreeLibrary (reserved is null);
        // at process exit the job and lock are left alone.
        pplb::CurrentJob().reset();
        DeleteCriticalSection(&pplb::g_lock);
    }
    return TRUE;
}
