/*
 * Probes two platform behaviours once per process and caches each answer in a function-local
 * static. The fault probe commits a page with no access, installs a first-in-line vectored handler
 * and writes to the page; the handler stores the exception code and makes the page writable, so
 * the write succeeds on retry. The dump probe writes a normal minidump of this process into a
 * temporary file that is deleted when closed.
 */
#include "PlatformFaults.h"

#include <dbghelp.h>

#include <string>

namespace {

void* g_faultPage = nullptr;
DWORD g_faultCode = 0;

// Records the fault and lets the write go through on its second try.
LONG WINAPI TakePageFault(EXCEPTION_POINTERS* pointers)
{
    g_faultCode = pointers->ExceptionRecord->ExceptionCode;
    DWORD previous = 0;
    // Without making the page writable, continuing execution would retry the same write and fault
    // again endlessly.
    VirtualProtect(g_faultPage, 4096, PAGE_READWRITE, &previous);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

DWORD PageFaultExceptionCode()
{
    static const DWORD code = [] {
        g_faultPage = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
        void* handler = AddVectoredExceptionHandler(1, &TakePageFault);
        *static_cast<volatile int*>(g_faultPage) = 1;
        RemoveVectoredExceptionHandler(handler);
        VirtualFree(g_faultPage, 0, MEM_RELEASE);
        return g_faultCode;
    }();
    return code;
}

bool MiniDumpsWork()
{
    static const bool work = [] {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        const std::wstring path =
            std::wstring(folder) + L"ombi-dump-probe-" + std::to_wstring(GetCurrentProcessId()) + L".dmp";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                               nullptr, nullptr, nullptr) != FALSE;
        CloseHandle(file);
        return written;
    }();
    return work;
}
