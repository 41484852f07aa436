#include "TessvaneLog.h"

#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "ScopedHandles.h"

namespace {

const wchar_t kSourceName[] = L"Tessvane";
const time_t kExpiryAge = 604800;  // seven days in seconds
const wchar_t kLogMask[] = L"XLog_Tessvaning*.log";

std::wstring Attribute(const wchar_t* name, const std::wstring& value)
{
    return std::wstring(name) + L"=\"" + value + L"\" ";
}

std::wstring UlogAttributes(const std::wstring& logFolder)
{
    return Attribute(L"path", logFolder + L"XLog_Tessvaning${T}_${PID}.log") +
           Attribute(L"time_fmt", L"%Y-%m-%d %H:%M:%S") + Attribute(L"alignmode", L"2") +
           Attribute(L"tagwidth", L"16") + Attribute(L"outlvl", L"64") + Attribute(L"dmplvl", L"64") +
           Attribute(L"dmplogcount", L"60") + Attribute(L"dmpfilecount", L"0") +
           Attribute(L"dmpfileglobalcount", L"6") + Attribute(L"encrypt", L"0") + Attribute(L"rewind", L"0") +
           Attribute(L"maxsize", L"10000000");
}

std::wstring DebugInfoAttributes()
{
    return Attribute(L"enable", L"false") +
           Attribute(L"path", L"${PP}\\logs\\${DATE}_debuginfo\\XLog_Tessvaning${T}_${PID}.log") +
           Attribute(L"time_fmt", L"%Y-%m-%d %H:%M:%S") + Attribute(L"alignmode", L"2") +
           Attribute(L"tagwidth", L"16") + Attribute(L"encrypt", L"0");
}

HRESULT Report(int line, HRESULT result, const wchar_t* message)
{
    QuarneBase::AssertOut(kSourceName, line, L"", message);
    return result;
}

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
    if (!programFolder || !*programFolder)
        return Report(__LINE__, E_INVALIDARG, L"no program folder");
    const std::wstring folder(programFolder);
    const std::wstring logFolder = folder + L"logs\\";
    DeleteExpiredLogs(logFolder.c_str());

    CComPtr<ILogController> controller;
    HRESULT result = QuarneBase::GetLogController(&controller);
    if (FAILED(result))
        return Report(__LINE__, result, L"no log controller");
    if (!controller)
        return Report(__LINE__, E_FAIL, L"no log controller");

    CComBSTR settingsFile((folder + L"debugset.ini").c_str());
    CComBSTR programPath(folder.c_str());
    result = controller->Init(settingsFile, programPath);
    if (FAILED(result))
        return Report(__LINE__, result, L"the log controller did not start");

    CComPtr<ILogAppender> memory;
    result = QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender, reinterpret_cast<void**>(&memory));
    if (FAILED(result))
        return Report(__LINE__, result, L"no memory appender");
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

HRESULT DeleteExpiredLogs(const wchar_t* logFolder)
{
    return DeleteExpiredLogs(logFolder, time(nullptr));
}

HRESULT DeleteExpiredLogs(const wchar_t* logFolder, time_t now)
{
    if (!logFolder) {
        QuarneBase::AssertOut(kSourceName, 137, L"logFolder", L"no log folder");
        return E_INVALIDARG;
    }
    const time_t cutoffTime = now - kExpiryAge;
    const struct tm* local = localtime(&cutoffTime);
    wchar_t dateText[16] = {};
    if (!local || wcsftime(dateText, 16, L"%Y%m%d", local) == 0) {
        QuarneBase::AssertOut(kSourceName, 149, L"wcsftime", L"no date");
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
