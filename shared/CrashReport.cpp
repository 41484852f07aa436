/*
 * Installs a process-wide crash handler that, on an unhandled exception, suspends the other
 * threads of the process, writes the exception details into a named shared memory block and starts
 * a separate reporter program, waiting until it exits. CCrashReport is a singleton created on
 * first use; Install must come first, mapping the block, recording the main thread, building the
 * reporter's command line and setting the filter, after which SetClientInfo and SetId refresh the
 * report texts in the block. TopLevelExceptionFilter lets one thread report at a time, and a hook
 * on SetUnhandledExceptionFilter keeps other code from replacing the filter. Helpers enable token
 * privileges, find a process by name and start a program under a given token.
 */
#include "CrashReport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <shellapi.h>

#include <detours/InlineHook.h>

#include "XLog.h"

namespace {

const wchar_t kVersionText[] = L"1.8.8";

CCrashReport* g_instance = nullptr;
CCrashReport::ExitEventCloser g_exitEventCloser = nullptr;

// Reaches the unhooked SetUnhandledExceptionFilter once the hook is in place.
LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI* g_setFilter)(LPTOP_LEVEL_EXCEPTION_FILTER) = &SetUnhandledExceptionFilter;
bool g_hooked = false;

// The thread whose crash is being reported; 0 while none is. One report at a time: the reporter
// works on shared members and suspends every other thread.
volatile LONG g_reportingThread = 0;

// At most N−1 characters are copied and the text is always terminated, so a long path is cut
// rather than overrunning; null becomes empty text.
template <size_t N>
void CopyText(wchar_t (&destination)[N], const wchar_t* source)
{
    wcsncpy(destination, source ? source : L"", N - 1);
    destination[N - 1] = L'\0';
}

template <size_t N>
void FormatText(wchar_t (&destination)[N], const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // _vsnwprintf leaves the text unterminated when the output fills the count, hence the null
    // written at the end.
    _vsnwprintf(destination, N - 1, format, arguments);
    va_end(arguments);
    destination[N - 1] = L'\0';
}

bool EnvironmentVariableExists(const wchar_t* name)
{
    wchar_t value[1];
    // A nonzero return means the variable is set even though its value does not fit; a zero return
    // counts as absent only when the error says the variable was not found.
    return GetEnvironmentVariableW(name, value, 1) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

void HookSetUnhandledExceptionFilter()
{
    // Only the first successful hook is made; later Install calls leave it and g_setFilter as they
    // are.
    if (g_hooked)
        return;
    void* function = reinterpret_cast<void*>(g_setFilter);
    // Once attached, calls of SetUnhandledExceptionFilter anywhere in the process run
    // NullExceptionFilter; when attaching fails, other code can still replace the filter.
    if (!detours::AttachInlineHook(&function, reinterpret_cast<void*>(&NullExceptionFilter))) {
        XLog(64, L"SetUnhandledExceptionFilter hook failed, the crash filter can be replaced");
        return;
    }
    g_setFilter = reinterpret_cast<decltype(g_setFilter)>(function);
    g_hooked = true;
}

OSVERSIONINFOW WindowsVersion()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    return version;
}

}  // namespace

CCrashReport* CCrashReport::GetInstance()
{
    // Created on first use; atexit then deletes whichever instance is current at exit, including
    // one set by ReplaceInstance.
    if (!g_instance) {
        g_instance = new CCrashReport();
        atexit(&CCrashReport::DeleteInstance);
    }
    return g_instance;
}

CCrashReport* CCrashReport::PeekInstance() { return g_instance; }

void CCrashReport::ReplaceInstance(CCrashReport* report)
{
    if (report == g_instance)
        return;
    // The old instance is deleted, which uninstalls it and closes its block; passing the current
    // instance does nothing, so it is never deleted while still in use.
    delete g_instance;
    g_instance = report;
}

void CCrashReport::DeleteInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void CCrashReport::SetExitEventCloser(ExitEventCloser closer) { g_exitEventCloser = closer; }

CCrashReport::CCrashReport()
{
    m_threadEntry.dwSize = sizeof(m_threadEntry);
}

CCrashReport::~CCrashReport() { Uninstall(); }

bool CCrashReport::Install(const wchar_t* clientInfoPath, const wchar_t* mappingName, const wchar_t* reporterPath,
                           const wchar_t* dumpPath, const wchar_t* serverUrl, const wchar_t* programPath)
{
    DWORD privilegeError = 0;
    // A privilege failure is only logged; installation carries on.
    EnableProcessPrivileges(&privilegeError);
    if (privilegeError != 0)
        XLog(64, L"提升调试权限失败，错误码：%d", static_cast<int>(privilegeError));

    CopyText(m_reporterPath, reporterPath);
    CopyText(m_mappingName, mappingName);
    CopyText(m_serverUrl, serverUrl);
    CopyText(m_programPath, programPath);
    // The reporter receives the mapping name, server URL and program path as quoted arguments
    // after its own quoted path; ReportException passes this prepared line to CreateProcessW
    // unchanged.
    FormatText(m_commandLine, L"\"%s\" \"%s\" \"%s\" \"%s\"", m_reporterPath, m_mappingName, m_serverUrl,
               m_programPath);

    memset(&m_startupInfo, 0, sizeof(m_startupInfo));
    m_startupInfo.cb = sizeof(m_startupInfo);
    m_startupInfo.dwFlags = STARTF_USESHOWWINDOW;
    m_startupInfo.wShowWindow = SW_SHOW;

    // Without a mapping name or a mapped block, Install returns false before setting m_installed
    // or any filter.
    if (!mappingName || !m_sharedBlock.Map(mappingName))
        return false;

    m_installed = true;
    TExceptionContext* block = m_sharedBlock.Get();
    // The installing thread is recorded as the main thread; its context is read when a different
    // thread crashes.
    block->mainThreadId = GetCurrentThreadId();
    CopyText(block->dumpPath, dumpPath);
    CopyText(block->clientInfoPath, clientInfoPath);
    const wchar_t* lastSeparator = wcsrchr(block->dumpPath, L'\\');
    // The dump file name is the part after the last backslash: "C:\d\app.dmp" gives "app.dmp";
    // with no backslash, the whole path.
    CopyText(block->dumpFileName, lastSeparator ? lastSeparator + 1 : block->dumpPath);
    block->errorText[0] = L'\0';
    BuildReportTexts();

    // Whichever order, later calls of SetUnhandledExceptionFilter reach NullExceptionFilter.
    if (EnvironmentVariableExists(L"_")) {
        // With the variable "_" present, the filter is set through the real function before the
        // hook goes in; otherwise the hook goes in first and the filter is set through
        // g_setFilter, because the hooked function would install nothing.
        SetUnhandledExceptionFilter(&TopLevelExceptionFilter);
        HookSetUnhandledExceptionFilter();
    } else {
        HookSetUnhandledExceptionFilter();
        g_setFilter(&TopLevelExceptionFilter);
    }
    return true;
}

void CCrashReport::SetClientInfo(const wchar_t* ip, const wchar_t* pcCode)
{
    m_ip = ip ? ip : L"";
    m_pcCode = pcCode ? pcCode : L"";
    const size_t used = wcslen(m_commandLine);
    // room counts the characters left, terminator included; the appended part is the value plus a
    // space, two quotes and a space, four characters beyond the value.
    const size_t room = sizeof(m_commandLine) / sizeof(m_commandLine[0]) - used;
    // Appended only whole: a cut-off value would leave an open quote on the line.
    if (m_pcCode.size() + 4 < room)
        FormatText(m_commandLine, L"%s \"%s\" ", std::wstring(m_commandLine).c_str(), m_pcCode.c_str());
    BuildReportTexts();
}

void CCrashReport::SetId(const wchar_t* id)
{
    m_id = id ? id : L"";
    BuildReportTexts();
}

void CCrashReport::Uninstall()
{
    m_sharedBlock.Close();
    m_installed = false;
}

void CCrashReport::BuildReportTexts()
{
    // Before Install or after Uninstall there is no block; SetClientInfo and SetId still keep
    // their values for the next build after Install.
    if (!m_installed)
        return;
    TExceptionContext* block = m_sharedBlock.Get();
    const OSVERSIONINFOW version = WindowsVersion();
    FormatText(block->reportHeader, L"OS VERSION: %u.%u    OmbiMarking VERSION: %s    IP: %s    ID: %s\n\n",
               static_cast<unsigned>(version.dwMajorVersion), static_cast<unsigned>(version.dwMinorVersion),
               kVersionText, m_ip.c_str(), m_id.c_str());
    std::wstring appVersion = kVersionText;
    // Commas in the version text become dots for the statistics line only; the header keeps the
    // text as it is.
    for (wchar_t& c : appVersion) {
        if (c == L',')
            c = L'.';
    }
    // Fields are "name=value" pairs joined by "@#": op, pccode, osver as major.minor.build,
    // appver.
    FormatText(block->statistics, L"op=crash@#pccode=%s@#osver=%u.%u.%u@#appver=%s", m_pcCode.c_str(),
               static_cast<unsigned>(version.dwMajorVersion), static_cast<unsigned>(version.dwMinorVersion),
               static_cast<unsigned>(version.dwBuildNumber), appVersion.c_str());
}

// Writes straight into the mapped block; ReportException calls it only after checking the block is
// mapped.
void CCrashReport::SetErrorText(const wchar_t* text) { CopyText(m_sharedBlock->errorText, text); }

LONG CCrashReport::ReportException(EXCEPTION_POINTERS* pointers)
{
    // After Uninstall the block is gone and there is nothing to hand over.
    if (!m_installed || !m_sharedBlock.IsMapped())
        return EXCEPTION_EXECUTE_HANDLER;
    TExceptionContext* block = m_sharedBlock.Get();
    const DWORD processId = GetCurrentProcessId();
    const DWORD crashingThread = GetCurrentThreadId();
    block->processId = processId;
    block->threadId = crashingThread;

    // The snapshot lists every thread in the system; the loop keeps those of this process.
    m_snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    bool ready = true;
    if (m_snapshot == INVALID_HANDLE_VALUE) {
        SetErrorText(L"Exception caught. Failed to create snapshot");
        ready = false;
    }

    if (ready) {
        m_threadEntry.dwSize = sizeof(m_threadEntry);
        for (BOOL more = Thread32First(m_snapshot, &m_threadEntry); more;
             more = Thread32Next(m_snapshot, &m_threadEntry)) {
            // Every other thread of this process is suspended so the state the reporter reads
            // holds still; the crashing thread keeps running to launch it.
            if (m_threadEntry.th32OwnerProcessID != processId || m_threadEntry.th32ThreadID == crashingThread)
                continue;
            HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, m_threadEntry.th32ThreadID);
            // The first thread that cannot be opened ends the loop: threads already suspended stay
            // so, the exception details are not written, and the reporter still starts with the
            // error text in the block.
            if (!thread) {
                m_lastResult = static_cast<int>(GetLastError());
                SetErrorText(L"Exception caught. Failed to open thread");
                XLog(64, L"UnhandledExceptionFilterCb10：%d", m_lastResult);
                ready = false;
                break;
            }
            // The handle is closed at once; the suspension stays, and nothing here resumes the
            // thread.
            SuspendThread(thread);
            CloseHandle(thread);
        }
    }

    if (ready) {
        block->exceptionPointers = pointers;
        if (pointers && pointers->ExceptionRecord) {
            block->exceptionCode = pointers->ExceptionRecord->ExceptionCode;
            block->exceptionAddress = pointers->ExceptionRecord->ExceptionAddress;
        }
        // The context is copied into the block itself, not only reached through the stored
        // pointers.
        if (pointers && pointers->ContextRecord)
            memcpy(&block->threadContext, pointers->ContextRecord, sizeof(CONTEXT));

        // When the main thread crashed its context is already in threadContext; otherwise the
        // suspended main thread's registers are read into mainThreadContext.
        if (crashingThread != block->mainThreadId) {
            m_mainThread = OpenThread(THREAD_ALL_ACCESS, FALSE, block->mainThreadId);
            if (!m_mainThread) {
                m_lastResult = static_cast<int>(GetLastError());
                SetErrorText(L"Exception caught. Failed to open main thread");
            } else {
                memset(&block->mainThreadContext, 0, sizeof(CONTEXT));
                block->mainThreadContext.ContextFlags = CONTEXT_ALL;
                GetThreadContext(m_mainThread, &block->mainThreadContext);
                // Cleared after closing so the cleanup below does not close the handle again.
                CloseHandle(m_mainThread);
                m_mainThread = nullptr;
            }
        }
    }

    memset(&m_processInfo, 0, sizeof(m_processInfo));
    // The reporter starts even when suspension failed; the crashing thread waits without a time
    // limit, so the block stays mapped while the reporter reads it.
    if (CreateProcessW(m_reporterPath, m_commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       nullptr, &m_startupInfo, &m_processInfo)) {
        WaitForSingleObject(m_processInfo.hProcess, INFINITE);
        CloseHandle(m_processInfo.hThread);
        CloseHandle(m_processInfo.hProcess);
    }

    if (m_mainThread) {
        CloseHandle(m_mainThread);
        m_mainThread = nullptr;
    }
    if (m_snapshot != INVALID_HANDLE_VALUE) {
        CloseHandle(m_snapshot);
        m_snapshot = INVALID_HANDLE_VALUE;
    }
    // Returned from the top-level filter, this ends the process, and the suspended threads with
    // it.
    return EXCEPTION_EXECUTE_HANDLER;
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pointers)
{
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    // Atomically claims the reporting slot: 0 means free and becomes this thread's id; otherwise
    // the returned id names the thread that holds it.
    const LONG reporting = InterlockedCompareExchange(&g_reportingThread, self, 0);
    if (reporting == self) {
        // The report itself crashed: it cannot be finished, and nobody else may start one.
        const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 1;
        TerminateProcess(GetCurrentProcess(), code);
    }
    if (reporting != 0) {
        // Another thread is reporting its crash: it suspends this one, and the process ends once
        // its report is handed over. Suspending it from here would leave no report at all.
        for (;;)
            Sleep(INFINITE);
    }
    // Runs only on the thread that won the slot, before any thread is suspended.
    if (g_exitEventCloser)
        g_exitEventCloser();
    // GetInstance creates an instance when none exists; a fresh one is not installed, so
    // ReportException returns at once.
    return CCrashReport::GetInstance()->ReportException(pointers);
}

// Returns null as the previous filter and installs nothing.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI NullExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER)
{
    return nullptr;
}

bool EnableProcessPrivileges(DWORD* error)
{
    DWORD result = 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        if (error)
            *error = GetLastError();
        return false;
    }
    const wchar_t* const privileges[] = {L"SeDebugPrivilege", L"SeIncreaseQuotaPrivilege",
                                         L"SeAssignPrimaryTokenPrivilege", L"SeImpersonatePrivilege"};
    for (const wchar_t* name : privileges) {
        TOKEN_PRIVILEGES change = {};
        change.PrivilegeCount = 1;
        change.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, name, &change.Privileges[0].Luid)) {
            result = GetLastError();
            break;
        }
        // Privileges are enabled one at a time; the loop stops at the first that cannot be looked
        // up or granted, leaving the earlier ones enabled.
        AdjustTokenPrivileges(token, FALSE, &change, sizeof(change), nullptr, nullptr);
        // ERROR_NOT_ALL_ASSIGNED arrives with a successful call when the token lacks the privilege.
        result = GetLastError();
        if (result != ERROR_SUCCESS)
            break;
    }
    CloseHandle(token);
    if (error)
        *error = result;
    // True only when all four were enabled, and *error is then 0.
    return result == ERROR_SUCCESS;
}

DWORD FindProcessIdByName(const wchar_t* name, DWORD* error)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return 0;
    }
    DWORD found = 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // A null name finds nothing and returns 0. Names are lower-cased before the search, so the
    // name must be lower case; it matches as a substring, so "note" finds "notepad.exe", and the
    // first match in snapshot order wins.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && name; more = Process32NextW(snapshot, &entry)) {
        std::wstring executable = entry.szExeFile;
        CharLowerBuffW(&executable[0], static_cast<DWORD>(executable.size()));
        if (executable.find(name) != std::wstring::npos) {
            found = entry.th32ProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return found;
}

bool StartProcessWithToken(DWORD* error, const wchar_t* commandLine, HANDLE token)
{
    if (!commandLine)
        return false;
    std::wstring line = commandLine;
    // The working folder is everything before the last backslash anywhere in the line, arguments
    // included: "C:\tools\run.exe -a" gives "C:\tools".
    const size_t lastSeparator = line.rfind(L'\\');
    const std::wstring folder = lastSeparator == std::wstring::npos ? std::wstring() : line.substr(0, lastSeparator);
    const wchar_t* workingFolder = folder.empty() ? nullptr : folder.c_str();
    const DWORD flags = CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_PROCESS_GROUP | CREATE_NEW_CONSOLE;
    DWORD result = 0;

    // From major version 6 on, CreateProcessWithTokenW, loaded at run time, is tried first and
    // CreateProcessAsUserW second; if both fail, ShellExecuteW runs the line under this process's
    // own token instead of the given one.
    if (WindowsVersion().dwMajorVersion >= 6) {
        using CreateWithToken = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                              LPSTARTUPINFOW, LPPROCESS_INFORMATION);
        HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
        auto createWithToken =
            advapi ? reinterpret_cast<CreateWithToken>(
                         reinterpret_cast<void*>(GetProcAddress(advapi, "CreateProcessWithTokenW")))
                   : nullptr;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        std::wstring writable = line;
        bool started = createWithToken && createWithToken(token, LOGON_WITH_PROFILE, nullptr, &writable[0], flags,
                                                          nullptr, workingFolder, &startup, &process);
        if (!started) {
            result = GetLastError();
            // A fresh copy is made because the create functions may write into the command-line
            // buffer.
            writable = line;
            started = CreateProcessAsUserW(token, nullptr, &writable[0], nullptr, nullptr, FALSE, flags, nullptr,
                                           workingFolder, &startup, &process);
            if (!started)
                result = GetLastError();
        }
        if (advapi)
            FreeLibrary(advapi);
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            if (error)
                *error = 0;
            return true;
        }
    }

    // The file ends at the first space after the last backslash, so spaces in folder names
    // survive: "C:\my tools\run.exe -a b" gives file "C:\my tools\run.exe" and parameters "-a b".
    const size_t blank = line.find(L' ', lastSeparator == std::wstring::npos ? 0 : lastSeparator);
    const std::wstring file = line.substr(0, blank);
    const std::wstring parameters = blank == std::wstring::npos ? std::wstring() : line.substr(blank + 1);
    const INT_PTR shellResult = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), workingFolder, SW_SHOWNORMAL));
    // ShellExecuteW signals success with a value above 32; smaller values are error codes.
    if (shellResult > 32) {
        if (error)
            *error = 0;
        return true;
    }
    // The last error replaces any code kept from the earlier attempts.
    result = GetLastError();
    if (error)
        *error = result;
    return false;
}
