// Platform calls through the HTTP request service against the simulator's API.
#include "CobrelTestSupport.h"

#include "QuarneBase/QuarneBase.h"

namespace {

// Holds characters that change meaning in a URL query, such as plus, slash, equals and ampersand,
// plus non-ASCII ones, so it arrives intact only if percent-encoded; its ASCII prefix is what the
// log check below searches for.
const wchar_t kTicket[] = L"TK-7f3a+/=&票据";

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Simulator::Get().Reset();
        m_service = CreateService<IHttpRequestService>(CLSID_HttpRequestService);
        ASSERT_TRUE(m_service);
        // Each test fills this record before calling Send; SetUp creates it empty.
        ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct,
                                                       reinterpret_cast<void**>(&m_parameters)));
    }

    // Every call goes to the "homework" service with the same ticket; only the call name, URL,
    // sink and id vary.
    HRESULT Send(const wchar_t* call, const std::wstring& url, IHttpRequestServiceCallback* sink, LONGLONG* id)
    {
        return m_service->Request(CComBSTR(call), CComBSTR(L"homework"), CComBSTR(kTicket), CComBSTR(url.c_str()),
                                  m_parameters, sink, id);
    }

    CComPtr<IHttpRequestService> m_service;
    CComPtr<IDataStruct> m_parameters;
};

TEST_F(RequestTest, AnswerArrivesOnALibraryThreadAndTheCallIsSentWhole)
{
    // Mixes ampersand, plus, equals and percent with non-ASCII text, all of which must survive
    // form encoding unchanged.
    const std::wstring name = L"高三数学 期中&考试+1=100%";
    m_parameters->SetString(L"name", name.c_str());
    m_parameters->SetInt(L"schoolId", 3);
    m_parameters->SetInt(L"wayOfCheck", 1);
    m_parameters->SetInt(L"examId", 12);
    auto sink = MakeSink<ResponseSink>();

    LONGLONG id = 0;
    ASSERT_EQ(S_OK, Send(L"createSheetPlan", Simulator::Get().InvokeUrl(), sink, &id));
    EXPECT_NE(0, id);
    ASSERT_TRUE(sink->WaitForCall(10000));

    const ResponseCall answer = sink->Calls().at(0);
    EXPECT_EQ(0, answer.result);
    EXPECT_EQ(id, answer.requestId);
    EXPECT_EQ(200, answer.httpStatus);
    EXPECT_EQ(0, answer.transferError);
    // The answer comes on a library thread, not on the test's.
    EXPECT_NE(GetCurrentThreadId(), answer.threadId);
    const Json::Value body = ParseJson(Utf8(answer.body));
    EXPECT_TRUE(body["success"].asBool()) << Utf8(answer.body);
    EXPECT_TRUE(body["data"]["id"].isString());

    // SetUp's reset cleared the recording, so this request is the only one.
    const Json::Value calls = Simulator::Get().Recorded("calls");
    ASSERT_EQ(1u, calls.size());
    const Json::Value& call = calls[0];
    EXPECT_EQ("/api/w/invoke.htm", call["path"].asString());
    // Compared in UTF-8, the form in which the server decodes the query.
    EXPECT_EQ(Utf8(kTicket), call["query"]["ticket"].asString());
    EXPECT_EQ("c", call["query"]["device"].asString());
    EXPECT_EQ("homework", call["query"]["_s"].asString());
    EXPECT_EQ("hd|c", call["query"]["_d"].asString());
    EXPECT_EQ("createSheetPlan", call["query"]["_m"].asString());
    EXPECT_EQ("form", call["data_form"].asString()) << "the data field is one percent-encoded form value";
    Json::Value expected;
    expected["name"] = Utf8(name);
    expected["schoolId"] = 3;
    expected["wayOfCheck"] = 1;
    expected["examId"] = 12;
    // The server parsed the form value back into JSON: the integers stay numbers and the name
    // comes back byte for byte.
    EXPECT_EQ(expected, call["params"]) << call["body"].asString();

    // Called once, and no longer held once the service is gone.
    m_service.Release();
    // The service was released first, so these counts show the sink was called once and is no
    // longer held by it.
    EXPECT_EQ(1u, sink->Calls().size());
    EXPECT_EQ(1u, ReferenceCount(sink));
}

TEST_F(RequestTest, TheRecordTravelsAsJsonWithTheSystemsMapping)
{
    CComPtr<IDataStruct> child, emptyChild;
    CComPtr<IGeneralArray> list, emptyList;
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&child)));
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct,
                                                   reinterpret_cast<void**>(&emptyChild)));
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&list)));
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray,
                                                   reinterpret_cast<void**>(&emptyList)));
    child->SetString(L"键", L"值");
    list->AddInt(-7);
    list->AddString(L"");
    list->AddBool(TRUE);
    list->AddDouble(0.5);
    // Quote, backslash, newline and tab must all be escaped in the JSON text.
    m_parameters->SetString(L"text", L"quote\" back\\ line\n tab\t");
    // An empty string field is expected as null, while the empty string inside the list stays "".
    m_parameters->SetString(L"empty", L"");
    m_parameters->SetBool(L"flag", FALSE);
    // 3000000000 exceeds a signed 32-bit int and is expected to arrive as the unsigned value.
    m_parameters->SetUInt(L"big", 3000000000u);
    // Expected to arrive as -1: the low 32 bits, 0xFFFFFFFF, read as a signed value, with the
    // higher bit gone.
    m_parameters->SetUInt64(L"wide", 0x1FFFFFFFFull);
    m_parameters->SetDouble(L"ratio", 2.25);
    // The Int64 field is expected to be left out of the JSON entirely.
    m_parameters->SetInt64(L"skipped", 5);
    m_parameters->SetStruct(L"child", child);
    // An empty struct, and below an empty array, are both expected as null.
    m_parameters->SetStruct(L"emptyChild", emptyChild);
    m_parameters->SetArray(L"list", list);
    m_parameters->SetArray(L"emptyList", emptyList);
    auto sink = MakeSink<ResponseSink>();
    ASSERT_EQ(S_OK, Send(L"mappingProbe", Simulator::Get().InvokeUrl(), sink, nullptr));
    ASSERT_TRUE(sink->WaitForCall(10000));

    // Compared as parsed JSON, so key order and spacing in the body do not matter.
    const Json::Value expected = ParseJson(
        "{\"text\":\"quote\\\" back\\\\ line\\n tab\\t\",\"empty\":null,\"flag\":false,\"big\":3000000000,"
        "\"wide\":-1,\"ratio\":2.25,\"child\":{\"\xE9\x94\xAE\":\"\xE5\x80\xBC\"},\"emptyChild\":null,"
        "\"list\":[-7,\"\",true,0.5],\"emptyList\":null}");
    const Json::Value calls = Simulator::Get().Recorded("calls");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(expected, calls[0]["params"]) << calls[0]["body"].asString();
}

TEST_F(RequestTest, EveryFailureAnswersMinusOneWithoutABody)
{
    m_parameters->SetInt(L"wayOfCheck", 0);
    m_parameters->SetInt(L"schoolId", 3);
    const std::wstring refusedUrl =
        L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()) + L"/api/w/invoke.htm";
    // answeredWithinMs bounds the time from Send to the report; requestTimeoutSeconds is written
    // to the settings before each case.
    struct Case {
        const char* name;
        std::wstring url;
        const char* fault;
        LONG httpStatus;
        LONG transferError;
        long requestTimeoutSeconds;
        DWORD answeredWithinMs;
    };
    // The refused case sets no fault and points at a closed port; the others reach the simulator,
    // whose fault knob makes it fail in the named way. Only the HTTP error and the oversized
    // answer carry a status.
    const Case cases[] = {
        {"refused connection", refusedUrl, nullptr, 0, 7, kShortRequestTimeoutSeconds, 8000},
        {"HTTP error", Simulator::Get().InvokeUrl(), "http_error", 500, 0, kShortRequestTimeoutSeconds, 8000},
        {"connection closed unanswered", Simulator::Get().InvokeUrl(), "close", 0, 52, kShortRequestTimeoutSeconds,
         8000},
        // Answered only after 30 s; the library gives up after the 3 s of debugset.ini.
        {"stalled server", Simulator::Get().InvokeUrl(), "stall", 0, 28, kShortRequestTimeoutSeconds, 8000},
        // 256 MiB, far beyond any platform answer: cut off with libcurl's code for a size beyond
        // the maximum. Reaching the cap takes seconds on a busy machine, so the whole-request
        // time-out is long here, lest it end the transfer first.
        {"answer beyond the cap", Simulator::Get().InvokeUrl(), "huge", 200, 63, 120, 60000},
    };
    const DefaultTransferSettingsAfterwards restoreSettings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's knobs, so a case without a fault meets an unfaulted server.
        Simulator::Get().Reset();
        WriteTransferSettings(c.requestTimeoutSeconds);
        if (c.fault) {
            Json::Value knobs;
            knobs["homework"]["fault"] = c.fault;
            // Read only by the stall fault; 30 s lies well beyond both the short time-out and the
            // 8000 ms bound.
            knobs["homework"]["stall_seconds"] = 30;
            Simulator::Get().SetKnobs(knobs);
        }
        auto sink = MakeSink<ResponseSink>();
        LONGLONG id = 0;
        const DWORD start = GetTickCount();
        ASSERT_EQ(S_OK, Send(L"getExamList", c.url, sink, &id));
        // Waits 7 s beyond the bound, so a late answer is still collected and shows up as a failed
        // EXPECT_LT rather than as a missing call.
        ASSERT_TRUE(sink->WaitForCall(c.answeredWithinMs + 7000));
        EXPECT_LT(GetTickCount() - start, c.answeredWithinMs);

        const ResponseCall answer = sink->Calls().at(0);
        // Every failure kind gives result -1 and a null body, whatever its status or transfer
        // code.
        EXPECT_EQ(-1, answer.result);
        EXPECT_EQ(id, answer.requestId);
        EXPECT_EQ(c.httpStatus, answer.httpStatus);
        EXPECT_EQ(c.transferError, answer.transferError);
        EXPECT_TRUE(answer.bodyIsNull);
        EXPECT_NE(GetCurrentThreadId(), answer.threadId);
    }

    // The failures were logged, the ticket never.
    const std::vector<std::wstring> lines = LogLines();
    EXPECT_FALSE(lines.empty());
    for (const std::wstring& line : lines) {
        // Looks for the ticket's ASCII prefix, which any copy of the ticket would contain, and for
        // the query key that would carry an encoded one.
        EXPECT_EQ(std::wstring::npos, line.find(L"TK-7f3a")) << Utf8(line);
        EXPECT_EQ(std::wstring::npos, line.find(L"ticket=")) << Utf8(line);
    }
}

TEST_F(RequestTest, ReleasingTheServiceAbandonsACallInFlightWithoutCallingItsSink)
{
    m_parameters->SetInt(L"userId", 10086);
    Json::Value knobs;
    knobs["homework"]["fault"] = "stall";
    knobs["homework"]["stall_seconds"] = 30;
    Simulator::Get().SetKnobs(knobs);
    auto sink = MakeSink<ResponseSink>();
    ASSERT_EQ(S_OK, Send(L"findTopSheetPlans", Simulator::Get().InvokeUrl(), sink, nullptr));
    EXPECT_EQ(2u, ReferenceCount(sink)) << "the service holds the sink until it calls it";
    // Gives the request time to reach the server, which then holds it for 30 s.
    Sleep(500);

    const DWORD start = GetTickCount();
    m_service.Release();
    // The bound is 2 s while the server holds the request for 30 s.
    EXPECT_LT(GetTickCount() - start, 2000u) << "the transfer is ended, not waited out";
    EXPECT_TRUE(sink->Calls().empty());
    // Abandoning the call also dropped the service's reference to the sink.
    EXPECT_EQ(1u, ReferenceCount(sink));
}

TEST_F(RequestTest, RefusedArgumentsSendNothingAndNeverCallTheSink)
{
    auto sink = MakeSink<ResponseSink>();
    const CComBSTR call(L"getExamList"), service(L"homework"), url(Simulator::Get().InvokeUrl().c_str());
    // Starts nonzero, so the null-sink case can show that a refusal sets the id to 0.
    LONGLONG id = 5;
    // A null sink is refused with E_POINTER; the refusals below are E_INVALIDARG for a null call
    // name, an empty service name, a null URL and a null record.
    EXPECT_EQ(E_POINTER, m_service->Request(call, service, nullptr, url, m_parameters, nullptr, &id));
    EXPECT_EQ(0, id);
    EXPECT_EQ(E_INVALIDARG, m_service->Request(nullptr, service, nullptr, url, m_parameters, sink, &id));
    EXPECT_EQ(E_INVALIDARG, m_service->Request(call, CComBSTR(L""), nullptr, url, m_parameters, sink, &id));
    EXPECT_EQ(E_INVALIDARG, m_service->Request(call, service, nullptr, nullptr, m_parameters, sink, &id));
    EXPECT_EQ(E_INVALIDARG, m_service->Request(call, service, nullptr, url, nullptr, sink, &id));

    m_service.Release();
    EXPECT_TRUE(sink->Calls().empty());
    EXPECT_EQ(1u, ReferenceCount(sink));
    // The simulator recorded nothing, so none of the refused requests reached the network.
    EXPECT_TRUE(Simulator::Get().Recorded("calls").empty());
}

}  // namespace
