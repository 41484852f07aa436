#include "TessvaneLog.h"

#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "ProgramLog.h"
#include "ScopedHandles.h"

namespace {

const wchar_t kSourceName[] = L"Tessvane";
const time_t kExpiryAge = 604800;  // seven days in seconds
const wchar_t kLogMask[] = L"XLog_Tessvaning*.log";

// Whether a folder name is a date no later than the cutoff: all of it the decimal number, at
// least 1, without leading zeros.
bool IsExpiredDateName(const wchar_t* name, long long cutoff)
{
    wchar_t* end = nullptr;
    const long long value = _wcstoi64(name, &end, 10);
    if (value < 1 || value > cutoff)
        return false;
    return wcslen(name) == std::to_wstring(value).size();
}

// Deletes the folder's log files; whether there were any.
bool DeleteLogFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    const ombi::ScopedFindHandle search(FindFirstFileW((folder + kLogMask).c_str(), &entry));
    if (!search.IsValid())
        return false;
    bool found = false;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        found = true;
        DeleteFileW((folder + entry.cFileName).c_str());
    } while (FindNextFileW(search.Get(), &entry));
    return found;
}

}  // namespace

HRESULT InitLog(const wchar_t* programFolder)
{
    if (!programFolder || !*programFolder) {
        OMBI_ASSERT_OUT(kSourceName, L"", L"no program folder");
        return E_INVALIDARG;
    }
    const std::wstring folder(programFolder);
    DeleteExpiredLogs((folder + L"logs\\").c_str());
    return StartProgramLog(folder, L"XLog_Tessvaning", kSourceName);
}

HRESULT DeleteExpiredLogs(const wchar_t* logFolder)
{
    return DeleteExpiredLogs(logFolder, time(nullptr));
}

HRESULT DeleteExpiredLogs(const wchar_t* logFolder, time_t now)
{
    if (!logFolder) {
        OMBI_ASSERT_OUT(kSourceName, L"logFolder", L"no log folder");
        return E_INVALIDARG;
    }
    const time_t cutoffTime = now - kExpiryAge;
    const struct tm* local = localtime(&cutoffTime);
    wchar_t dateText[16] = {};
    if (!local || wcsftime(dateText, 16, L"%Y%m%d", local) == 0) {
        OMBI_ASSERT_OUT(kSourceName, L"wcsftime", L"no date");
        return E_FAIL;
    }
    const long long cutoff = _wtoi64(dateText);

    // Every entry is listed and the folders picked out: a mask for names without an extension
    // is not matched alike on every system.
    const std::wstring folder(logFolder);
    std::vector<std::wstring> expired;
    {
        WIN32_FIND_DATAW entry = {};
        const ombi::ScopedFindHandle search(FindFirstFileW((folder + L"*").c_str(), &entry));
        if (!search.IsValid())
            return E_FAIL;
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsExpiredDateName(entry.cFileName, cutoff))
                expired.push_back(entry.cFileName);
        } while (FindNextFileW(search.Get(), &entry));
    }
    for (const std::wstring& name : expired) {
        const std::wstring dated = folder + name + L"\\";
        if (DeleteLogFiles(dated))
            RemoveDirectoryW(dated.c_str());
    }
    return 0;
}
