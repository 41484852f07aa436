/*
 * Starts the logging of a program in a fixed order: get the log controller, initialize it with
 * debugset.ini and the program folder, then add a memory appender, the "ulog" file appender and
 * the "file" debug-info appender. Every failure is reported through OMBI_ASSERT_OUT under the
 * caller's assertSource. Missing the controller, failing its initialization, or failing to create
 * any of the three appender objects ends the start with an error. Appenders added before that stay
 * added. Failures while adding an appender or linking the memory log are only reported.
 */
#include "ProgramLog.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"

namespace {

// Each attribute as name="value" followed by one blank.
std::wstring Attribute(const wchar_t* name, const std::wstring& value)
{
    return std::wstring(name) + L"=\"" + value + L"\" ";
}

std::wstring UlogAttributes(const std::wstring& logFolder, const wchar_t* stem)
{
    // The ${T} and ${PID} markers are passed on as text, unexpanded, in the path attribute.
    return Attribute(L"path", logFolder + stem + L"${T}_${PID}.log") + Attribute(L"time_fmt", L"%Y-%m-%d %H:%M:%S") +
           Attribute(L"alignmode", L"2") + Attribute(L"tagwidth", L"16") + Attribute(L"outlvl", L"64") +
           Attribute(L"dmplvl", L"64") + Attribute(L"dmplogcount", L"60") + Attribute(L"dmpfilecount", L"0") +
           Attribute(L"dmpfileglobalcount", L"6") + Attribute(L"encrypt", L"0") + Attribute(L"rewind", L"0") +
           Attribute(L"maxsize", L"10000000");
}

std::wstring DebugInfoAttributes(const wchar_t* stem)
{
    return Attribute(L"enable", L"false") +
           Attribute(L"path", std::wstring(L"${PP}\\logs\\${DATE}_debuginfo\\") + stem + L"${T}_${PID}.log") +
           Attribute(L"time_fmt", L"%Y-%m-%d %H:%M:%S") + Attribute(L"alignmode", L"2") +
           Attribute(L"tagwidth", L"16") + Attribute(L"encrypt", L"0");
}

}  // namespace

HRESULT StartProgramLog(const std::wstring& programFolder, const wchar_t* logFileStem, const wchar_t* assertSource)
{
    // Relies on programFolder ending with a backslash, as do the debugset.ini path below and the
    // folder passed to Init.
    const std::wstring logFolder = programFolder + L"logs\\";

    CComPtr<ILogController> controller;
    HRESULT result = QuarneBase::GetLogController(&controller);
    // A failed result and a success that leaves the pointer null are both treated as no
    // controller; only the null case returns E_FAIL.
    if (FAILED(result)) {
        OMBI_ASSERT_OUT(assertSource, L"", L"no log controller");
        return result;
    }
    if (!controller) {
        OMBI_ASSERT_OUT(assertSource, L"", L"no log controller");
        return E_FAIL;
    }

    CComBSTR settingsFile((programFolder + L"debugset.ini").c_str());
    CComBSTR folder(programFolder.c_str());
    result = controller->Init(settingsFile, folder);
    if (FAILED(result)) {
        OMBI_ASSERT_OUT(assertSource, L"", L"the log controller did not start");
        return result;
    }

    CComPtr<ILogAppender> memory;
    result = QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender, reinterpret_cast<void**>(&memory));
    if (FAILED(result)) {
        OMBI_ASSERT_OUT(assertSource, L"", L"no memory appender");
        return result;
    }
    // Failing to add the memory appender is only reported; the file appenders are still set up.
    if (SUCCEEDED(controller->AddAppender(CComBSTR(L"memory"), memory, CComBSTR(L"buf_size=\"1000\"")))) {
        CComPtr<IMemoryAppender> memoryLog;
        // The memory log needs the appender's IMemoryAppender interface; without it the appender
        // stays added but is not set as the memory log.
        if (SUCCEEDED(memory->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&memoryLog))) && memoryLog)
            controller->SetMemoryLog(memoryLog);
        else
            OMBI_ASSERT_OUT(assertSource, L"", L"no memory log");
    } else {
        OMBI_ASSERT_OUT(assertSource, L"", L"the memory appender was not added");
    }

    CComPtr<ILogAppender> ulog;
    result = QuarneBase::CreateObjectNative(CLSID_FileAppender, IID_ILogAppender, reinterpret_cast<void**>(&ulog));
    if (FAILED(result)) {
        OMBI_ASSERT_OUT(assertSource, L"", L"no file appender");
        return result;
    }
    if (ulog)
        controller->AddAppender(CComBSTR(L"ulog"), ulog, CComBSTR(UlogAttributes(logFolder, logFileStem).c_str()));
    else
        OMBI_ASSERT_OUT(assertSource, L"", L"no file appender");

    CComPtr<ILogAppender> debugInfo;
    // A second file appender object, separate from "ulog", with its own attributes; if it cannot
    // be made, "ulog" stays added and the error is returned.
    result = QuarneBase::CreateObjectNative(CLSID_FileAppender, IID_ILogAppender, reinterpret_cast<void**>(&debugInfo));
    if (FAILED(result)) {
        OMBI_ASSERT_OUT(assertSource, L"", L"no second file appender");
        return result;
    }
    if (debugInfo)
        controller->AddAppender(CComBSTR(L"file"), debugInfo, CComBSTR(DebugInfoAttributes(logFileStem).c_str()));
    else
        OMBI_ASSERT_OUT(assertSource, L"", L"no second file appender");
    // 0 is S_OK; it is returned whenever all three appender objects were created, even when adding
    // one of them failed.
    return 0;
}
