// Without Cobrel.dll in the program's folder the platform calls still answer: each call returns
// S_OK and its failure record has reached the sinks before it returns.
#include <gtest/gtest.h>

#include <functional>

#include "IDLImpl/OmbiClientImpl/JsonLib.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "RecordingSink.h"

namespace {

// This sink keeps each platform-call record as one string, "kind json", so a case can compare
// everything that arrived with a single vector equality.
class FailureSink : public RecordingSink {
public:
    FailureSink() : RecordingSink(L"sink", std::make_shared<Journal>()) {}

    HRESULT STDMETHODCALLTYPE OnCreateSheetPlan(IDataStruct* result) override { return Keep("create", result); }
    HRESULT STDMETHODCALLTYPE OnFindSheetPlan(IDataStruct* result) override { return Keep("find", result); }
    HRESULT STDMETHODCALLTYPE OnGetExamList(IDataStruct* result) override { return Keep("exams", result); }

    std::vector<std::string> events;

private:
    // Converts the record with StructDataToJsonString. The expected text from Failure shows the
    // form this takes: styled, keys in alphabetical order.
    HRESULT Keep(const char* kind, IDataStruct* record)
    {
        std::string json;
        StructDataToJsonString(json, record);
        events.push_back(std::string(kind) + " " + json);
        return S_OK;
    }
};

// Builds the styled JSON the sink must receive: keys in alphabetical order, three-space
// indentation and a trailing newline.
std::string Failure(const char* message)
{
    return std::string("{\n   \"errorCode\" : -1,\n   \"message\" : \"") + message + "\",\n   \"success\" : false\n}\n";
}

// A null GetHttpRequestService confirms the premise that there is no network library. The sink is
// checked right after each call returns, without any wait, so every record must already be there.
TEST(NoNetworkLibrary, EachCallFiresItsFailureRecordBeforeItReturns)
{
    CComObject<CThinOmbiClientImpl>* created = nullptr;
    ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
    CComPtr<CComObject<CThinOmbiClientImpl>> client(created);
    ASSERT_EQ(nullptr, client->GetHttpRequestService());
    FailureSink sink;
    ASSERT_EQ(S_OK, client->RegisterCallback(&sink));

    CComBSTR ticket(L"T"), name(L"期中考试");
    const struct {
        std::function<HRESULT()> call;
        std::string event;
    } cases[] = {
        {[&] { return client->GetExamList(ticket, 3, 1); }, "exams " + Failure("获取考试列表失败")},
        {[&] { return client->CreateSheetPlan(ticket, name, 3, 0, 11); }, "create " + Failure("创建阅卷计划失败")},
        {[&] { return client->FindSheetPlan(ticket, 10086, 0); }, "find " + Failure("查询阅卷计划失败")},
    };
    for (const auto& c : cases) {
        sink.events.clear();
        EXPECT_EQ(S_OK, c.call());
        EXPECT_EQ(std::vector<std::string>{c.event}, sink.events);
    }
    // The sink lives on the stack, so it is unregistered before it goes out of scope.
    EXPECT_EQ(S_OK, client->UnregisterCallback(&sink));
}

}  // namespace
