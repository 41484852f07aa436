// The crash reporter: an unhandled-exception filter, kept in place against later replacement, that
// writes the crash context into named shared memory, suspends the other threads, and starts the
// crash-report program with a command line naming that block, then waits for it.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "ExceptionContext.h"
#include "SharingMemory.h"

class CCrashReport {
public:
    // The process's reporter, made on first use; it is deleted at normal program end.
    static CCrashReport* GetInstance();
    // The instance as it stands (null before the first GetInstance), its replacement and deletion.
    static CCrashReport* PeekInstance();
    static void ReplaceInstance(CCrashReport* report);
    static void DeleteInstance();

    // What the filter calls before reporting: closes the program's exit-request event.
    using ExitEventCloser = void (*)();
    static void SetExitEventCloser(ExitEventCloser closer);

    CCrashReport();
    virtual ~CCrashReport();
    CCrashReport(const CCrashReport&) = delete;
    CCrashReport& operator=(const CCrashReport&) = delete;

    bool Install(const wchar_t* clientInfoPath, const wchar_t* mappingName, const wchar_t* reporterPath,
                 const wchar_t* dumpPath, const wchar_t* serverUrl, const wchar_t* programPath);
    void SetClientInfo(const wchar_t* ip, const wchar_t* pcCode);
    void SetId(const wchar_t* id);
    void Uninstall();
    void BuildReportTexts();
    LONG ReportException(EXCEPTION_POINTERS* pointers);

    bool IsInstalled() const { return m_installed; }
    const wchar_t* GetReporterCommandLine() const { return m_commandLine; }

private:
    void SetErrorText(const wchar_t* text);

    CSharingMemory<TExceptionContext> m_sharedBlock;
    wchar_t m_reporterPath[260] = {};
    wchar_t m_mappingName[260] = {};
    wchar_t m_serverUrl[260] = {};
    wchar_t m_programPath[260] = {};
    wchar_t m_commandLine[1300] = {};
    HANDLE m_snapshot = INVALID_HANDLE_VALUE;
    THREADENTRY32 m_threadEntry = {};
    int m_lastResult = 0;
    HANDLE m_mainThread = nullptr;
    STARTUPINFOW m_startupInfo = {};
    PROCESS_INFORMATION m_processInfo = {};
    bool m_installed = false;
    std::wstring m_id = L"[n/a]";
    std::wstring m_ip = L"[n/a]";
    std::wstring m_pcCode = L"[n/a]";
};

// The process's unhandled-exception filter: closes the exit-request event, then reports the crash.
// One crash is reported: a thread that crashes while another one's crash is being reported waits
// for the process to end, and a crash inside the report ends the process at once.
LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pointers);
// Takes the place of SetUnhandledExceptionFilter once hooked: changes nothing and returns null.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI NullExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// Enables the debug, quota, primary-token and impersonation privileges of the process token, in
// that order, stopping at the first failure; error receives the failing step's system error code.
bool EnableProcessPrivileges(DWORD* error);
// The id of the first process whose executable name, lower-cased, contains name; 0 when none.
DWORD FindProcessIdByName(const wchar_t* name, DWORD* error);
// Starts a command line under another user's token.
bool StartProcessWithToken(DWORD* error, const wchar_t* commandLine, HANDLE token);
