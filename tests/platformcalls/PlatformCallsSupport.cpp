/*
 * Points the client under test at the simulator and records what the client reports back. A global
 * environment writes a settings file with the simulator's ports before any test runs and deletes
 * it after all of them. One simulator control is shared by the whole process. Each callback is
 * stored as an event, together with the thread it arrived on, under a mutex; a condition variable
 * wakes tests waiting for a count of events or for a kind to end. Each test resets the simulator,
 * creates a fresh client and registers the sink, and teardown unregisters it.
 */
#include "PlatformCallsSupport.h"

#include <json/json.h>

#include "IDLImpl/OmbiClientImpl/JsonLib.h"
#include "TestFiles.h"

namespace {

class PlatformEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const int api = Simulator().Port("api");
        const int files = Simulator().Port("files");
        // The setup program's bound is lowered to 4 MiB, far above the test files, so that an
        // endless one is cut off within a second rather than after 256 MiB.
        const std::string settings = "[ombi]\r\napi_base=http://127.0.0.1:" + std::to_string(api) +
                                     "/api/\r\nupdate_base=http://127.0.0.1:" + std::to_string(files) +
                                     "/download/\r\nupdate_setup_limit_kb=4096\r\n"
                                     "[cobrel]\r\nconnect_timeout=5\r\nrequest_timeout=5\r\n";
        // TearDown deletes the file at this same path, so no later run reads stale ports.
        WriteFileBytes(ProgramFolder() + L"debugset.ini", settings);
    }

    void TearDown() override { DeleteFileW((ProgramFolder() + L"debugset.ini").c_str()); }
};

// Initialising a namespace-scope constant registers the environment before the tests run; gtest
// owns the pointer afterwards.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

// A null record and a failed conversion both give "(no record)", so a callback with no data still
// leaves an event behind.
std::string RecordJson(IDataStruct* record)
{
    std::string json;
    if (!record || FAILED(StructDataToJsonString(json, record)))
        return "(no record)";
    return json;
}

}  // namespace

SimulatorControl& Simulator()
{
    // Built on first use and then shared by every test, so all tests use the same ports.
    static SimulatorControl simulator("PLATFORMCALLS_SIM_PORTS");
    return simulator;
}

HRESULT EventSink::Keep(SinkEvent event)
{
    // Taken on the calling thread, so tests can check which thread delivered each callback.
    event.threadId = GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_events.push_back(event);
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    m_arrived.notify_all();
    return S_OK;
}

HRESULT EventSink::OnCreateSheetPlan(IDataStruct* result)
{
    SinkEvent event;
    event.kind = "create";
    event.json = RecordJson(result);
    return Keep(event);
}

HRESULT EventSink::OnFindSheetPlan(IDataStruct* result)
{
    SinkEvent event;
    event.kind = "find";
    event.json = RecordJson(result);
    return Keep(event);
}

HRESULT EventSink::OnGetExamList(IDataStruct* result)
{
    SinkEvent event;
    event.kind = "exams";
    event.json = RecordJson(result);
    return Keep(event);
}

HRESULT EventSink::OnCheckUpdate(int state, int version, BSTR name)
{
    SinkEvent event;
    event.kind = "check";
    event.state = state;
    event.value = version;
    // A null BSTR is stored as "(null)", so it can be told apart from an empty name.
    event.text = name ? name : L"(null)";
    return Keep(event);
}

HRESULT EventSink::OnDownloadUpdate(int state, int percent, BSTR path)
{
    SinkEvent event;
    event.kind = "download";
    event.state = state;
    event.value = percent;
    event.text = path ? path : L"(null)";
    return Keep(event);
}

bool EventSink::WaitFor(size_t count, DWORD milliseconds)
{
    std::unique_lock<std::mutex> hold(m_mutex);
    // Events already kept count too: WaitFor(2, 1000) with two stored returns true at once. It
    // returns false on timeout.
    return m_arrived.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return m_events.size() >= count; });
}

bool EventSink::WaitForEnd(const std::string& kind, DWORD milliseconds)
{
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_arrived.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] {
        for (const SinkEvent& event : m_events) {
            // A download ends only at percent 100 or state 7. Any other kind ends at its first
            // event.
            if (event.kind == kind && (kind != "download" || event.value == 100 || event.state == 7))
                return true;
        }
        return false;
    });
}

std::vector<SinkEvent> EventSink::Events() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // Returns a copy taken under the lock, so callbacks can keep arriving while the caller reads
    // it.
    return m_events;
}

void EventSink::Clear()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_events.clear();
}

void PlatformTest::SetUp()
{
    Simulator().Reset();
    CComObject<CThinOmbiClientImpl>* created = nullptr;
    ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
    client = created;
    // Checked before the callback is registered, so the failure names the missing binding.
    ASSERT_NE(nullptr, client->GetHttpRequestService()) << "Cobrel.dll did not bind";
    ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
}

void PlatformTest::TearDown()
{
    // client stays null when SetUp failed before creating it, and then there is nothing to
    // unregister.
    if (client) {
        EXPECT_EQ(S_OK, client->UnregisterCallback(&sink));
    }
}

std::string Styled(const std::string& compactJson)
{
    return ToStyledUtf8String(ParseJson(compactJson));
}
