/*
 * Sets up the process's logging and prunes old log files. InitLog first deletes expired logs under
 * the logs folder, then starts the library's log controller with debugset.ini and attaches three
 * appenders: a memory buffer, the main file log and a debug-info file log. A failure to get the
 * controller, start it or create an appender ends set-up with that HRESULT; a failure to add or
 * wire the memory appender is only reported and set-up goes on. The second DeleteExpiredLogs takes
 * the current time as a parameter, so the age rule can be run against a chosen clock.
 */
#include "UILog.h"

#include <atl/atl.h>
#include <QuarneBase/QuarneBaseApi.h>

namespace {

const wchar_t kSourceName[] = L"UI";
// FILETIME counts 100-nanosecond intervals, so ten million of them make one second.
const ULONGLONG kFileTimeTicksPerSecond = 10000000ULL;
const ULONGLONG kSecondsPerDay = 86400ULL;
const ULONGLONG kMaxAgeDays = 7;

// Joins the two 32-bit halves of a FILETIME into one 64-bit tick count, so two times can be
// subtracted.
ULONGLONG ToTicks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Each attribute as name="value" followed by one blank.
std::wstring Attribute(const wchar_t* name, const std::wstring& value)
{
    return std::wstring(name) + L"=\"" + value + L"\" ";
}

std::wstring UlogAttributes(const std::wstring& logFolder)
{
    // The ${T} and ${PID} placeholders stay in the path for the file appender to expand; outlvl
    // and dmplvl are 64, the level every XLog call in the controller uses.
    return Attribute(L"path", logFolder + L"XLog_${T}_${PID}.log") + Attribute(L"time_fmt", L"%Y-%m-%d %H:%M:%S") +
           Attribute(L"alignmode", L"2") + Attribute(L"tagwidth", L"16") + Attribute(L"outlvl", L"64") +
           Attribute(L"dmplvl", L"64") + Attribute(L"dmplogcount", L"60") + Attribute(L"dmpfilecount", L"0") +
           Attribute(L"dmpfileglobalcount", L"6") + Attribute(L"encrypt", L"0") + Attribute(L"rewind", L"0") +
           Attribute(L"maxsize", L"10000000");
}

std::wstring DebugInfoAttributes()
{
    // Registered with enable set to false, unlike the main file log.
    return Attribute(L"enable", L"false") + Attribute(L"path", L"${PP}\\logs\\${DATE}_debuginfo\\XLog_${T}_${PID}.log") +
           Attribute(L"time_fmt", L"%Y-%m-%d %H:%M:%S") + Attribute(L"alignmode", L"2") +
           Attribute(L"tagwidth", L"16") + Attribute(L"encrypt", L"0");
}

// Sends the message through the library's assert channel with the caller's line and hands back
// result, so each failure path reports and returns in one statement.
HRESULT Report(int line, HRESULT result, const wchar_t* message)
{
    QuarneBase::AssertOut(kSourceName, line, L"", message);
    return result;
}

}  // namespace

HRESULT InitLog(const std::wstring& programFolder)
{
    if (programFolder.empty())
        return Report(__LINE__, E_INVALIDARG, L"no program folder");
    const std::wstring logFolder = programFolder + L"logs\\";
    // Pruning runs before the controller starts, so it happens even when the later set-up fails.
    DeleteExpiredLogs(logFolder);

    CComPtr<ILogController> controller;
    HRESULT result = QuarneBase::GetLogController(&controller);
    if (FAILED(result))
        return Report(__LINE__, result, L"no log controller");
    if (!controller)
        return Report(__LINE__, E_FAIL, L"no log controller");

    CComBSTR settingsFile((programFolder + L"debugset.ini").c_str());
    CComBSTR folder(programFolder.c_str());
    result = controller->Init(settingsFile, folder);
    if (FAILED(result))
        return Report(__LINE__, result, L"the log controller did not start");

    CComPtr<ILogAppender> memory;
    result = QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender, reinterpret_cast<void**>(&memory));
    if (FAILED(result))
        return Report(__LINE__, result, L"no memory appender");
    // A memory appender that cannot be added, or that gives no IMemoryAppender, is only reported;
    // set-up continues with the file appenders.
    if (SUCCEEDED(controller->AddAppender(CComBSTR(L"memory"), memory, CComBSTR(L"buf_size=\"1000\"")))) {
        CComPtr<IMemoryAppender> memoryLog;
        if (SUCCEEDED(memory->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&memoryLog))) && memoryLog)
            controller->SetMemoryLog(memoryLog);
        else
            Report(__LINE__, E_NOINTERFACE, L"no memory log");
    } else {
        Report(__LINE__, E_FAIL, L"the memory appender was not added");
    }

    CComPtr<ILogAppender> ulog;
    result = QuarneBase::CreateObjectNative(CLSID_FileAppender, IID_ILogAppender, reinterpret_cast<void**>(&ulog));
    // A file appender that cannot be created ends set-up here, with the memory log already
    // attached left in place.
    if (FAILED(result))
        return Report(__LINE__, result, L"no file appender");
    if (ulog)
        controller->AddAppender(CComBSTR(L"ulog"), ulog, CComBSTR(UlogAttributes(logFolder).c_str()));
    else
        Report(__LINE__, E_POINTER, L"no file appender");

    CComPtr<ILogAppender> debugInfo;
    result = QuarneBase::CreateObjectNative(CLSID_FileAppender, IID_ILogAppender, reinterpret_cast<void**>(&debugInfo));
    if (FAILED(result))
        return Report(__LINE__, result, L"no second file appender");
    if (debugInfo)
        controller->AddAppender(CComBSTR(L"file"), debugInfo, CComBSTR(DebugInfoAttributes().c_str()));
    else
        Report(__LINE__, E_POINTER, L"no second file appender");
    return 0;
}

HRESULT DeleteExpiredLogs(const std::wstring& logFolder)
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return DeleteExpiredLogs(logFolder, ToTicks(now));
}

HRESULT DeleteExpiredLogs(const std::wstring& logFolder, ULONGLONG now)
{
    if (logFolder.empty())
        return Report(__LINE__, E_INVALIDARG, L"no log folder");
    WIN32_FIND_DATAW entry = {};
    // Only *.log files directly in the folder are looked at; a folder that does not exist or holds
    // none gives INVALID_HANDLE_VALUE and counts as success.
    HANDLE search = FindFirstFileW((logFolder + L"*.log").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        const ULONGLONG written = ToTicks(entry.ftLastWriteTime);
        // A write time at or after now, as from a clock set back, never counts as expired.
        if (now <= written)
            continue;
        // Whole days, rounded down: a file 7.9 days old gives 7 and stays, one 8.0 days old gives
        // 8, exceeds kMaxAgeDays and is deleted.
        const ULONGLONG ageDays = (now - written) / kFileTimeTicksPerSecond / kSecondsPerDay;
        if (ageDays > kMaxAgeDays)
            DeleteFileW((logFolder + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return 0;
}
