// The controller started once in the test's own process against the fake client library, and
// what the tests read: the fake's record of calls and the lines of the log.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FakeOmbiClient.h"
#include "UIImp.h"

struct RecordedCall {
    std::string name;
    DWORD threadId;
    std::string text;
};

// The fake OmbiClient.dll that the controller loaded.
class FakeClientControl {
public:
    static FakeClientControl& Get();

    std::vector<RecordedCall> Calls() const;
    void ClearCalls() const { m_clear(); }
    // version -1: no answer comes.
    void SetUpdateAnswer(int version, DWORD delayMs) const { m_setUpdateAnswer(version, delayMs); }
    IThinOmbiClientExt* Sink() const { return m_getSink(); }
    HRESULT FireExamList(bool withData) const { return m_fireExamList(withData ? TRUE : FALSE); }

private:
    FakeClientControl();

    FakeClientSetUpdateAnswerFunction m_setUpdateAnswer = nullptr;
    FakeClientGetCallCountFunction m_getCallCount = nullptr;
    FakeClientGetCallFunction m_getCall = nullptr;
    FakeClientClearCallsFunction m_clear = nullptr;
    FakeClientGetSinkFunction m_getSink = nullptr;
    FakeClientFireExamListFunction m_fireExamList = nullptr;
};

// The log lines of the process, kept by a memory appender of the test's own.
class TestLog {
public:
    static TestLog& Get();

    std::vector<std::wstring> Lines() const;
    std::vector<std::wstring> LinesContaining(const std::wstring& text) const;
    void Clear() const;

    // The thread id that a log line names.
    static DWORD ThreadOf(const std::wstring& line);

private:
    TestLog();

    struct IMemoryAppender* m_memory = nullptr;
};

struct StartedController {
    CUIImp* controller;
    HRESULT initResult;
    DWORD initMilliseconds;
    std::vector<RecordedCall> startUpCalls;
};

// Starts the UI loop and the controller on the calling (main) thread the first time; the fake
// answers the update check with version 0 after 100 ms.
const StartedController& StartController();

// Runs the UI loop of the main thread for a while.
void PumpUI(DWORD milliseconds);
