/*
 * Sets up the program log and prunes old log files. InitLog first deletes expired files under
 * programFolder + "logs\" and then starts the log with the "XLog_" prefix. Expiry compares
 * FILETIME values, which count 100-nanosecond ticks, against a current time that the two-argument
 * form takes as a parameter.
 */
#include "UILog.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "ProgramLog.h"

namespace {

const wchar_t kSourceName[] = L"UI";
const ULONGLONG kFileTimeTicksPerSecond = 10000000ULL;
const ULONGLONG kSecondsPerDay = 86400ULL;
const ULONGLONG kMaxAgeDays = 7;

ULONGLONG ToTicks(const FILETIME& time)
{
    // Joins the two 32-bit halves into one 64-bit tick count.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

HRESULT InitLog(const std::wstring& programFolder)
{
    if (programFolder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"", L"no program folder");
        return E_INVALIDARG;
    }
    // Expired files are removed before the log starts; the result of the removal is ignored, so it
    // never stops the start.
    DeleteExpiredLogs(programFolder + L"logs\\");
    return StartProgramLog(programFolder, L"XLog_", kSourceName);
}

HRESULT DeleteExpiredLogs(const std::wstring& logFolder)
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return DeleteExpiredLogs(logFolder, ToTicks(now));
}

HRESULT DeleteExpiredLogs(const std::wstring& logFolder, ULONGLONG now)
{
    if (logFolder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"", L"no log folder");
        return E_INVALIDARG;
    }
    WIN32_FIND_DATAW entry = {};
    HANDLE search = FindFirstFileW((logFolder + L"*.log").c_str(), &entry);
    // A missing folder and a folder with no match both give an invalid handle; either way nothing
    // is deleted and 0 is returned.
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        const ULONGLONG written = ToTicks(entry.ftLastWriteTime);
        // A file stamped at or after now, as with a clock set back, is kept.
        if (now <= written)
            continue;
        // Whole days, rounded down: a file 8 days and 1 hour old gives 8 and is deleted; one 7.9
        // days old gives 7 and is kept.
        const ULONGLONG ageDays = (now - written) / kFileTimeTicksPerSecond / kSecondsPerDay;
        if (ageDays > kMaxAgeDays)
            DeleteFileW((logFolder + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return 0;
}
