// Faultpost "<program>" "<block name>" "<server address>" "<crashed program>" ["<pc code>"]
//
// Started by a crashing program's filter, which waits for it to end: every step here is bounded,
// and the program always exits.
#include <windows.h>
#include <dbghelp.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "CrashRecord.h"
#include "ExceptionContext.h"

namespace {

// A dump under Wine takes 20-60 s on a busy machine (well under a second on Windows); past this the
// crashed program is let go without one.
const DWORD kDumpTimeoutMs = 150000;

// Creates every missing folder above the file named by path.
void CreateParentFolders(const std::wstring& path)
{
    for (size_t separator = path.find(L'\\', 3); separator != std::wstring::npos;
         separator = path.find(L'\\', separator + 1))
        CreateDirectoryW(path.substr(0, separator).c_str(), nullptr);
}

struct DumpJob {
    TExceptionContext context;
    bool written = false;
    DWORD error = 0;
};

DWORD WINAPI WriteDump(void* parameter)
{
    auto* job = static_cast<DumpJob*>(parameter);
    const TExceptionContext& context = job->context;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE,
                                 context.processId);
    if (!process) {
        job->error = GetLastError();
        return 0;
    }
    CreateParentFolders(context.dumpPath);
    HANDLE file = CreateFileW(context.dumpPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        job->error = GetLastError();
        CloseHandle(process);
        return 0;
    }
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = context.threadId;
    exception.ExceptionPointers = context.exceptionPointers;
    exception.ClientPointers = TRUE;  // the pointers are addresses in the crashed process
    job->written = MiniDumpWriteDump(process, context.processId, file, MiniDumpNormal,
                                     context.exceptionPointers ? &exception : nullptr, nullptr, nullptr) != FALSE;
    if (!job->written)
        job->error = GetLastError();
    CloseHandle(file);
    CloseHandle(process);
    return 0;
}

bool WriteFileText(const std::wstring& path, const std::string& text)
{
    CreateParentFolders(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    CrashRecordExtras extras = {};
    extras.commandLine = GetCommandLineW();
    int argumentCount = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &argumentCount);
    if (!arguments)
        return 1;
    extras.argumentCount = argumentCount;
    for (int i = 0; i < argumentCount && i < 8; ++i)
        extras.arguments[i] = arguments[i];
    const std::wstring blockName = argumentCount > 1 ? arguments[1] : L"";
    LocalFree(arguments);
    if (blockName.empty())
        return 1;

    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, blockName.c_str());
    if (!mapping)
        return 2;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(TExceptionContext));
    if (!view) {
        CloseHandle(mapping);
        return 2;
    }
    auto job = std::make_unique<DumpJob>();
    memcpy(&job->context, view, sizeof(TExceptionContext));
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    // Fields are read as text only up to their terminators; make sure there is one.
    TExceptionContext& context = job->context;
    context.dumpPath[259] = context.clientInfoPath[259] = context.errorText[259] = L'\0';
    context.reportHeader[1023] = context.dumpFileName[1023] = context.statistics[1023] = L'\0';

    // The dump is written on its own thread so that a stuck read of the crashed process cannot
    // keep this program, and so the crashed program, alive.
    DumpJob* shared = job.get();
    HANDLE worker = context.dumpPath[0] ? CreateThread(nullptr, 0, &WriteDump, shared, 0, nullptr) : nullptr;
    bool finished = true;
    if (worker) {
        finished = WaitForSingleObject(worker, kDumpTimeoutMs) == WAIT_OBJECT_0;
        CloseHandle(worker);
    }
    extras.dumpWritten = finished && shared->written;
    extras.dumpError = finished ? shared->error : WAIT_TIMEOUT;

    int result = 0;
    if (context.clientInfoPath[0] && !WriteFileText(context.clientInfoPath, FormatCrashRecord(context, extras)))
        result = 3;
    if (!finished) {
        // The worker still uses the job; end the process without freeing it.
        job.release();
        ExitProcess(static_cast<UINT>(result));
    }
    return result;
}
