// The three "homework" calls through the network library against the simulator: what the server
// received, and the one record each call hands to the sinks.
#include <memory>

#include <json/json.h>

#include "PlatformCallsSupport.h"

namespace {

// Fixture whose two helpers check that a call did exactly one thing: one request reached the
// simulator and one record reached the sink.
class HomeworkTest : public PlatformTest {
protected:
    // Reads the simulator's record of requests and expects exactly one. With none it returns a
    // null Json::Value, so the test goes on and fails on empty fields instead of indexing past the
    // end.
    Json::Value OnlyCall()
    {
        const Json::Value calls = Simulator().Record()["calls"];
        EXPECT_EQ(1u, calls.size());
        return calls.size() ? calls[0] : Json::Value();
    }

    // Waits up to the default 30 s for the first event. It then waits another 100 ms so that a
    // late duplicate would be counted, and returns a default SinkEvent when nothing came.
    SinkEvent OnlyEvent()
    {
        EXPECT_TRUE(sink.WaitFor(1));
        Sleep(100);  // a second event would be a fault
        const auto events = sink.Events();
        EXPECT_EQ(1u, events.size());
        return events.empty() ? SinkEvent() : events[0];
    }
};

// The answer must arrive on a thread other than the test's. The request must carry the ticket as
// its own field, while the two numbers go into params: 3 becomes schoolId and 1 becomes
// wayOfCheck.
TEST_F(HomeworkTest, ExamListRequestAndAnswer)
{
    ASSERT_EQ(S_OK, client->GetExamList(CComBSTR(L"TICKET-1"), 3, 1));
    const SinkEvent event = OnlyEvent();
    EXPECT_EQ("exams", event.kind);
    EXPECT_NE(GetCurrentThreadId(), event.threadId);
    const Json::Value answer = ParseJson(event.json);
    EXPECT_TRUE(answer["success"].asBool());
    ASSERT_EQ(4u, answer["data"].size());
    EXPECT_EQ(11, answer["data"][0]["id"].asInt());
    EXPECT_EQ("七年级数学期中考试", answer["data"][0]["title"].asString());

    const Json::Value call = OnlyCall();
    EXPECT_EQ("homework", call["service"].asString());
    EXPECT_EQ("getExamList", call["call"].asString());
    EXPECT_EQ("TICKET-1", call["ticket"].asString());
    // The params are compared as parsed JSON values, so the order of keys in the request does not
    // matter.
    EXPECT_EQ(ParseJson("{\"wayOfCheck\":1,\"schoolId\":3}"), call["params"]);
}

// The arguments 3, 0 and 11 are expected as schoolId, wayOfCheck and examId. The plan id must come
// back as a JSON string of at most 24 characters, and accessUrl must not be empty.
TEST_F(HomeworkTest, CreatedPlanCarriesAStringIdThatFitsTheUploadCommand)
{
    ASSERT_EQ(S_OK, client->CreateSheetPlan(CComBSTR(L"TICKET-2"), CComBSTR(L"七年级数学期中考试"), 3, 0, 11));
    const Json::Value answer = ParseJson(OnlyEvent().json);
    EXPECT_EQ(0, answer["errorCode"].asInt());
    ASSERT_TRUE(answer["data"]["id"].isString());
    EXPECT_LE(answer["data"]["id"].asString().size(), 24u);
    EXPECT_FALSE(answer["data"]["accessUrl"].asString().empty());

    const Json::Value call = OnlyCall();
    EXPECT_EQ("createSheetPlan", call["call"].asString());
    EXPECT_EQ("TICKET-2", call["ticket"].asString());
    EXPECT_EQ(ParseJson("{\"name\":\"七年级数学期中考试\",\"schoolId\":3,\"wayOfCheck\":0,\"examId\":11}"), call["params"]);
}

// A plan is created first so that the find has something to return. The sink and the simulator's
// record are then both cleared, so OnlyEvent and OnlyCall see only the find. The third argument,
// 99, does not reach the server: limit is always sent as 0.
TEST_F(HomeworkTest, FindPlansAsksForNoLimit)
{
    ASSERT_EQ(S_OK, client->CreateSheetPlan(CComBSTR(L"T"), CComBSTR(L"plan"), 3, 1, 12));
    ASSERT_TRUE(sink.WaitFor(1));
    sink.Clear();
    Simulator().Control("POST", "/record/clear");

    ASSERT_EQ(S_OK, client->FindSheetPlan(CComBSTR(L"T"), 10086, 99));
    const Json::Value answer = ParseJson(OnlyEvent().json);
    ASSERT_EQ(1u, answer["data"].size());
    EXPECT_EQ("plan", answer["data"][0]["name"].asString());
    EXPECT_EQ(ParseJson("{\"userId\":10086,\"limit\":0}"), OnlyCall()["params"]);
}

// A success_false answer is passed through as the server's own record. Every other fault yields
// the same fixed failure record. Expected records go through Styled so that they match the sink's
// formatting exactly.
TEST_F(HomeworkTest, FailedAnswersGiveTheFailureRecord)
{
    const std::string failure = Styled("{\"errorCode\":-1,\"success\":false,\"message\":\"获取考试列表失败\"}");
    const struct {
        const char* fault;
        std::string record;
    } cases[] = {
        {"success_false", Styled("{\"success\":false,\"errorCode\":5,\"message\":\"操作失败\"}")},
        {"array", failure},
        {"empty", failure},
        {"not_json", failure},
        {"http_error", failure},
        {"close", failure},
    };
    // Each fault is armed for one call only ("times":1), and the sink is cleared, so each round
    // sees just its own answer.
    for (const auto& c : cases) {
        sink.Clear();
        Json::Value knobs;
        knobs["homework"]["fault"] = c.fault;
        knobs["homework"]["times"] = 1;
        Simulator().SetKnobs(knobs);
        ASSERT_EQ(S_OK, client->GetExamList(CComBSTR(L"T"), 3, 0));
        const SinkEvent event = OnlyEvent();
        EXPECT_EQ("exams", event.kind) << c.fault;
        EXPECT_EQ(c.record, event.json) << c.fault;
    }
}

// A missing name is refused before any request is made. The call still returns S_OK, and its
// failure record is delivered synchronously on the calling thread. The 300 ms pause gives a stray
// request time to reach the simulator before the test checks that there were none.
TEST_F(HomeworkTest, CreateWithoutANameFailsAtOnceAndSendsNothing)
{
    ASSERT_EQ(S_OK, client->CreateSheetPlan(CComBSTR(L"T"), nullptr, 3, 0, 11));
    const auto events = sink.Events();
    ASSERT_EQ(1u, events.size()) << "the failure record must have arrived before the call returned";
    EXPECT_EQ(GetCurrentThreadId(), events[0].threadId);
    EXPECT_EQ(Styled("{\"errorCode\":-1,\"success\":false,\"message\":\"创建阅卷计划失败\"}"), events[0].json);
    Sleep(300);
    EXPECT_EQ(0u, Simulator().Record()["calls"].size());
}

// The server holds its answer for 1 s, and the requester is destroyed at the end of the inner
// block, before the answer comes. The 3 s wait must then see no event, although the simulator did
// receive the call.
TEST_F(HomeworkTest, AnAnswerAfterTheRequesterIsGoneIsDropped)
{
    Json::Value knobs;
    knobs["homework"]["fault"] = "stall";
    knobs["homework"]["stall_seconds"] = 1;
    Simulator().SetKnobs(knobs);
    {
        CGetExamList requester;
        ASSERT_EQ(S_OK, requester.Request(client->GetHttpRequestService(), CComBSTR(L"T"), 3, 0));
    }
    EXPECT_FALSE(sink.WaitFor(1, 3000));
    EXPECT_EQ(1u, Simulator().Record()["calls"].size()) << "the answer went out";
}

TEST_F(HomeworkTest, ARefusedCallStillReachesTheSinks)
{
    // The service refuses a call it cannot send; no answer would ever follow.
    CGetExamList requester;
    // This is a stack-only stub: AddRef and Release return constants and never free it. Request
    // rejects every call with E_INVALIDARG.
    struct RefusingService : IHttpRequestService {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE Request(BSTR, BSTR, BSTR, BSTR, IDataStruct*, IHttpRequestServiceCallback*,
                                          LONGLONG*) override
        {
            return E_INVALIDARG;
        }
    } service;
    // The requester turns the refusal into E_FAIL. The events are read without waiting, so the
    // failure record must already have been delivered synchronously.
    EXPECT_EQ(E_FAIL, requester.Request(&service, CComBSTR(L"T"), 3, 0));
    const auto events = sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(Styled("{\"errorCode\":-1,\"success\":false,\"message\":\"获取考试列表失败\"}"), events[0].json);
}

}  // namespace
