// What the local server answers for each request URI, and what the client object's sinks hear,
// without a socket in between.

// Sockets come in through POCO: winsock2.h goes before windows.h.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <QuarneBase/QuarneBaseApi.h>

#include "IDLImpl/HttpServer/CorvaneHttpRequestHandler.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "LocalServerClient.h"

namespace {

// Fixture: each test gets a new client object with the ProjectorSink registered, so whatever
// Answer passes on to the client's sinks is recorded in sink.
class RequestAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CComObject::CreateInstance hands back an object with a reference count of zero;
        // assigning it to the CComPtr on the next line takes the first reference, so client owns
        // it and releases it with the fixture.
        CComObject<CThinOmbiClientImpl>* created = nullptr;
        ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
        client = created;
        // A fatal failure in SetUp stops gtest from running the test body, so no case runs with a
        // sink that is not registered.
        ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    }
    // Members are destroyed in reverse order, so sink goes before client; unregistering here keeps
    // the client from staying registered with a sink that no longer exists.
    void TearDown() override { EXPECT_EQ(S_OK, client->UnregisterCallback(&sink)); }

    // Reads the process-wide assert counter; a test compares it before and after one call to learn
    // whether that call raised an assertion. The result of GetAssertOutCount is not checked, so a
    // failed read gives 0.
    ULONG Assertions() const
    {
        ULONG count = 0;
        QuarneBase::GetAssertOutCount(&count);
        return count;
    }

    CComPtr<CComObject<CThinOmbiClientImpl>> client;
    ProjectorSink sink;
};

// Expected param when the query carries the object {"id":1}: the sink gets it pretty-printed, with
// a three-space indent and a trailing newline, not the compact text of the URI.
const char kIdOne[] = "{\n   \"id\" : 1\n}\n";

TEST_F(RequestAnswerTest, EachPathGetsItsAnswer)
{
    // One row per URI: the whole answer body, then the action the sink should hear (case kept as
    // in the URI), then its param text; "null" is the param for no query, no "=", a bad escape,
    // text that is not JSON, or JSON that is not an object.
    const struct {
        const char* uri;
        const char* body;
        const wchar_t* action;  // NULL: the sinks hear nothing
        const char* param;
    } cases[] = {
        {"/projector/start", kStartJson, L"start", "null"},
        {"/PROJECTOR/START", kStartJson, L"START", "null"},
        {"//projector//start", kStartJson, L"start", "null"},
        {"/Projector/Start/", kStartJson, L"Start", "null"},
        {"/projector/start?q=%7B%22id%22%3A1%7D", kStartJson, L"start", kIdOne},
        {"/projector/start?q={\"id\":1}", kStartJson, L"start", kIdOne},
        // The value starts after the first "="; text after the JSON object is not read.
        {"/projector/start?a=%7B%22id%22%3A1%7D=x", kStartJson, L"start", kIdOne},
        {"/projector/start?a=%7B%22id%22%3A1%7D&b=2", kStartJson, L"start", kIdOne},
        {"/projector/start?a=b=%7B%22id%22%3A1%7D", kStartJson, L"start", "null"},
        {"/projector/start?noequals", kStartJson, L"start", "null"},
        {"/projector/start?q=%7Bnot%20json", kStartJson, L"start", "null"},
        {"/projector/start?q=%ZZ", kStartJson, L"start", "null"},
        {"/projector/start?q=%5B1%2C2%5D", kStartJson, L"start", "null"},
        {"/projector/start?", kStartJson, L"start", "null"},
        // Split at the last "?": the text between belongs to the path.
        {"/projector/start?x=1?q=%7B%22id%22%3A1%7D", kFailedPage, L"start?x=1", kIdOne},
        {"/projector/stop", kFailedPage, L"stop", "null"},
        {"/projector/stop?q=%7B%22id%22%3A1%7D", kFailedPage, L"stop", kIdOne},
        {"/projector/foo", kFailedPage, L"foo", "null"},
        {"/projector", kUnknownPage, nullptr, nullptr},
        {"/projector/start/x", kUnknownPage, nullptr, nullptr},
        {"/", kUnknownPage, nullptr, nullptr},
        {"", kUnknownPage, nullptr, nullptr},
        {"/other/start", kUnknownPage, nullptr, nullptr},
        {"*", kUnknownPage, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Cleared on every row so the checks below see only the request of this URI.
        sink.Clear();
        EXPECT_EQ(c.body, CCorvaneHttpRequestHandler::Answer(client, c.uri)) << c.uri;
        const auto requests = sink.Requests();
        if (!c.action) {
            EXPECT_TRUE(requests.empty()) << c.uri;
            continue;
        }
        ASSERT_EQ(1u, requests.size()) << c.uri;
        // The module is compared without regard to case, because the rows vary the case of the
        // first path segment.
        EXPECT_EQ(0, _wcsicmp(L"projector", requests[0].module.c_str())) << c.uri;
        EXPECT_EQ(c.action, requests[0].action) << c.uri;
        EXPECT_EQ(c.param, requests[0].param) << c.uri;
    }
}

TEST_F(RequestAnswerTest, NonAsciiActionReachesTheSinkAsAnsiText)
{
    // The URI below is a double-byte string whose meaning depends on the ANSI code page, which is
    // fixed for the process, so the test can only skip elsewhere.
    if (GetACP() != 936)
        GTEST_SKIP() << "needs the ANSI code page 936";
    // "开始" in code page 936.
    EXPECT_EQ(kFailedPage, CCorvaneHttpRequestHandler::Answer(client, "/projector/\xBF\xAA\xCA\xBC"));
    const auto requests = sink.Requests();
    ASSERT_EQ(1u, requests.size());
    // The ANSI bytes of the path reach the sink as a wide string, so the action is compared as
    // wide text.
    EXPECT_EQ(L"开始", requests[0].action);
}

TEST_F(RequestAnswerTest, WithoutAProcessTheAnswerStaysEmpty)
{
    // The counter is cumulative across all tests in the process, so only the difference made by
    // the one call is checked.
    const ULONG before = Assertions();
    // With a null client the answer is an empty body, exactly one assertion is raised, and the
    // sink hears nothing.
    EXPECT_EQ("", CCorvaneHttpRequestHandler::Answer(nullptr, "/projector/start"));
    EXPECT_EQ(before + 1, Assertions());
    EXPECT_TRUE(sink.Requests().empty());
}

}  // namespace
