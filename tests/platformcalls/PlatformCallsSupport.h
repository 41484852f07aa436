// What the platform-call and update tests share: the simulator, settings that point the client
// library at it, a client object, and a sink that keeps each event with its record as JSON.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IDLImpl/ThinOmbiClientImpl.h"
#include "RecordingSink.h"
#include "SimulatorControl.h"

SimulatorControl& Simulator();

struct SinkEvent {
    std::string kind;  // "create", "find", "exams", "check", "download"
    std::string json;  // the record as styled JSON (platform calls)
    int state = 0;
    int value = 0;
    std::wstring text;
    DWORD threadId = 0;
};

class EventSink : public RecordingSink {
public:
    EventSink() : RecordingSink(L"sink", std::make_shared<Journal>()) {}

    HRESULT STDMETHODCALLTYPE OnCreateSheetPlan(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE OnFindSheetPlan(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE OnGetExamList(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE OnCheckUpdate(int state, int version, BSTR name) override;
    HRESULT STDMETHODCALLTYPE OnDownloadUpdate(int state, int percent, BSTR path) override;

    // Waits until count events arrived (true) or the time ran out.
    bool WaitFor(size_t count, DWORD milliseconds = 30000);
    // Waits for an event of that kind that ends an operation (a final download event has
    // percent 100 or state 7).
    bool WaitForEnd(const std::string& kind, DWORD milliseconds = 30000);
    std::vector<SinkEvent> Events() const;
    void Clear();

private:
    HRESULT Keep(SinkEvent event);

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<SinkEvent> m_events;
};

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CComPtr<CComObject<CThinOmbiClientImpl>> client;
    EventSink sink;
};

// The record at the sink must be exactly this JSON object, written compactly here.
std::string Styled(const std::string& compactJson);
