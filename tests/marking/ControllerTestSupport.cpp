/*
 * Gives the marking tests one shared view of the controller process. A single FakeClientControl is
 * bound to the exports of whichever OmbiClient.dll is loaded, a single TestLog is fed by an
 * in-memory appender, and StartController brings up the UI loop and the controller once.
 * StartController creates the log first and sets the fake's environment before Init, so that
 * start-up calls and log lines are both captured. The calls made during Init are kept in the
 * result.
 */
#include <winsock2.h>

#include "ControllerTestSupport.h"

#include <gtest/gtest.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>

#include "LoopPump.h"

namespace {

template <class Function>
Function Export(HMODULE module, const char* name)
{
    // Goes through void* to turn the FARPROC into the typed pointer; a missing export gives null,
    // which the constructor checks.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

FakeClientControl& FakeClientControl::Get()
{
    static FakeClientControl control;
    return control;
}

FakeClientControl::FakeClientControl()
{
    // Prefers the copy already in the process, so the exports read the same record and sink that
    // the controller's client writes; loading is only the fallback when nothing has loaded it yet.
    HMODULE module = GetModuleHandleW(L"OmbiClient.dll");
    if (!module)
        module = LoadLibraryW(L"OmbiClient.dll");
    m_setUpdateAnswer = Export<FakeClientSetUpdateAnswerFunction>(module, "FakeClient_SetUpdateAnswer");
    m_getCallCount = Export<FakeClientGetCallCountFunction>(module, "FakeClient_GetCallCount");
    m_getCall = Export<FakeClientGetCallFunction>(module, "FakeClient_GetCall");
    m_clear = Export<FakeClientClearCallsFunction>(module, "FakeClient_ClearCalls");
    m_getSink = Export<FakeClientGetSinkFunction>(module, "FakeClient_GetSink");
    m_fireExamList = Export<FakeClientFireExamListFunction>(module, "FakeClient_FireExamList");
    // A missing export means another library of that name was found; no test can run against it,
    // so the process stops.
    if (!m_setUpdateAnswer || !m_getCallCount || !m_getCall || !m_clear || !m_getSink || !m_fireExamList) {
        ADD_FAILURE() << "the fake OmbiClient.dll is not the one next to the test";
        abort();
    }
}

std::vector<RecordedCall> FakeClientControl::Calls() const
{
    std::vector<RecordedCall> calls;
    const int count = m_getCallCount();
    for (int i = 0; i < count; ++i) {
        char name[64] = {};
        // A longer name or text comes back cut to these sizes by the fake's copy.
        char text[1024] = {};
        DWORD threadId = 0;
        // An index that no longer exists, as after a clear on another thread, gives false and is
        // skipped.
        if (m_getCall(i, name, sizeof(name), &threadId, text, sizeof(text)))
            calls.push_back({name, threadId, text});
    }
    return calls;
}

TestLog& TestLog::Get()
{
    static TestLog log;
    return log;
}

TestLog::TestLog()
{
    CComPtr<ILogController> controller;
    CComPtr<ILogAppender> appender;
    // Each step needs the one before it, and the short-circuit stops at the first failure; any
    // failure ends the process, since no test could read the log.
    if (FAILED(QuarneBase::GetLogController(&controller)) ||
        FAILED(QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender,
                                              reinterpret_cast<void**>(&appender))) ||
        FAILED(controller->AddAppender(CComBSTR(L"test"), appender, CComBSTR(L"buf_size=\"5000\""))) ||
        FAILED(appender->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&m_memory)))) {
        ADD_FAILURE() << "no memory log for the test";
        abort();
    }
}

std::vector<std::wstring> TestLog::Lines() const
{
    std::vector<std::wstring> lines;
    ULONG count = 0;
    m_memory->GetCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        CComBSTR line;
        // Lines that fail to read or come back null are left out, so positions in the result need
        // not match the appender's.
        if (SUCCEEDED(m_memory->GetLine(i, &line)) && line.m_str)
            lines.emplace_back(line.m_str, line.Length());
    }
    return lines;
}

std::vector<std::wstring> TestLog::LinesContaining(const std::wstring& text) const
{
    std::vector<std::wstring> found;
    for (const std::wstring& line : Lines())
        if (line.find(text) != std::wstring::npos)
            found.push_back(line);
    return found;
}

void TestLog::Clear() const { m_memory->Clear(); }

DWORD TestLog::ThreadOf(const std::wstring& line)
{
    const size_t open = line.find(L" [");
    // Reads the decimal digits right after the first " [", e.g. "x [1234] y" gives 1234; a line
    // without " [", or with no digits after it, gives 0.
    return open == std::wstring::npos ? 0 : wcstoul(line.c_str() + open + 2, nullptr, 10);
}

const StartedController& StartController()
{
    // The lambda runs only on the first call; later calls return the same result, so every test
    // shares one started controller.
    static StartedController started = [] {
        // Both live to the end of the process, as in the program.
        new base::AtExitManager();
        new base::MessageLoopForUI();
        // Created before Init so the appender is in place for the lines Init logs.
        TestLog::Get();
        // The fake library reads these only when it attaches to the process, so they must be set
        // before anything loads it.
        SetEnvironmentVariableW(L"OMBI_FAKE_UPDATE_VERSION", L"0");
        SetEnvironmentVariableW(L"OMBI_FAKE_UPDATE_DELAY_MS", L"100");
        StartedController result = {};
        result.controller = CUIImp::GetInstance();
        const DWORD start = GetTickCount();
        result.initResult = result.controller->Init();
        // Unsigned subtraction keeps the elapsed time right even if the tick count wraps between
        // the two reads.
        result.initMilliseconds = GetTickCount() - start;
        // The calls made during start-up, taken before any test can clear the record.
        result.startUpCalls = FakeClientControl::Get().Calls();
        return result;
    }();
    return started;
}

void PumpUI(DWORD milliseconds) { PumpLoop(milliseconds); }
