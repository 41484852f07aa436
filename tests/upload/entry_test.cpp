// The client object's upload entry points at their edge: out pointers handed in NULL or holding
// garbage, and an exception raised inside each call, which must end as the call's failure with
// nothing handed out and nothing left behind that the next call would trip over.
#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>

#include <QuarneBase/QuarneBaseApi.h>

#include "ForcedFault.h"
#include "TestText.h"
#include "UploadFixture.h"

namespace {

// What an uninitialised out pointer may hold; neither read nor released by a call.
IDataStruct* const kGarbage = reinterpret_cast<IDataStruct*>(static_cast<uintptr_t>(0xBAADF00D));

CComPtr<IGeneralArray> FilesOf(const std::vector<std::string>& images)
{
    CComPtr<IGeneralArray> files;
    EXPECT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&files)));
    for (const std::string& image : images)
        files->AddString(CComBSTR(Wide(image).c_str()));
    return files;
}

LONG ErrorCodeOf(IDataStruct* record)
{
    LONG code = -1;
    if (record)
        record->GetInt(L"errorCode", &code);
    return code;
}

class EntryTest : public UploadFixture {};

TEST_F(EntryTest, OutPointersAreEmptiedOnEntryAndNeverReleased)
{
    ASSERT_EQ(0, Connect());
    EXPECT_EQ(E_POINTER, client->StartUpload(CComBSTR(L"plan-1"), nullptr));

    IDataStruct* record = kGarbage;
    EXPECT_EQ(S_OK, client->StartUpload(CComBSTR(L"plan-1"), &record));
    ASSERT_NE(kGarbage, record);
    EXPECT_EQ(0, ErrorCodeOf(record));
    CComBSTR taskId;
    ASSERT_TRUE(record && SUCCEEDED(record->GetString(L"taskId", &taskId)));
    record->Release();

    const CComPtr<IGeneralArray> files = FilesOf(NewPair());
    record = kGarbage;
    EXPECT_EQ(S_OK, client->UploadFile(0, files, taskId, &record));
    ASSERT_NE(kGarbage, record);
    EXPECT_EQ(0, ErrorCodeOf(record));
    if (record)
        record->Release();

    // A refused call, and a call that hands out nothing, leave NULL.
    record = kGarbage;
    EXPECT_EQ(E_INVALIDARG, client->UploadFile(0, nullptr, taskId, &record));
    EXPECT_EQ(nullptr, record);
    ASSERT_EQ(S_OK, client->UninitDataUpload());
    record = kGarbage;
    EXPECT_EQ(E_FAIL, client->StartUpload(CComBSTR(L"plan-1"), &record));
    EXPECT_EQ(nullptr, record);
    record = kGarbage;
    EXPECT_EQ(S_OK, client->UploadFile(0, files, taskId, &record));
    EXPECT_EQ(nullptr, record);
}

TEST_F(EntryTest, AnExceptionInsideACallIsItsFailureAndTheNextCallWorks)
{
    std::wstring taskId;
    IDataStruct* record = nullptr;
    ULONG references = 0;
    const struct {
        const char* place;
        int nth;
        std::function<HRESULT()> call;
        std::function<void()> next;  // the same work again, without the exception
    } cases[] = {
        {"channel.create", 2,
         [&] {
             client->UninitDataUpload();
             references = client->AddRef() - 1;
             client->Release();
             return client->InitDataUpload();
         },
         [&] {
             // No channel made before the exception is left holding the object.
             EXPECT_EQ(references, client->AddRef() - 1);
             client->Release();
             EXPECT_EQ(E_FAIL, client->DisconnectServer());
             ASSERT_EQ(S_OK, client->InitDataUpload());
         }},
        {"channel.connect", 1, [&] {
             int result = -1;
             return client->ConnectServer("0123456789ABCDEF", "ticket-1", &result);
         },
         [&] { EXPECT_EQ(0, Connect()); }},
        {"channel.start", 1, [&] {
             record = kGarbage;
             return client->StartUpload(CComBSTR(L"plan-1"), &record);
         },
         [&] {
             EXPECT_EQ(nullptr, record);
             ASSERT_EQ(0, Start(L"plan-1", &taskId));
         }},
        {"channel.pack", 1, [&] {
             record = kGarbage;
             return client->UploadFile(1, FilesOf(NewPair()), CComBSTR(taskId.c_str()), &record);
         },
         [&] {
             EXPECT_EQ(nullptr, record);
             EXPECT_EQ(0, Upload(1, NewPair(), taskId).errorCode);
             EXPECT_EQ(1u, Simulator::Get().Sheet()["zips"].size());
         }},
        {"channel.stop", 1, [&] { return client->StopUpload(CComBSTR(taskId.c_str())); },
         [&] {
             journal->Clear();
             EXPECT_EQ(S_OK, client->StopUpload(CComBSTR(taskId.c_str())));
             EXPECT_EQ(std::vector<std::wstring>(3, L"sink OnUploadStop 0 ''"), journal->Lines());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        {
            const ForcedFault fault(c.place, c.nth);
            EXPECT_EQ(E_FAIL, c.call());
            EXPECT_TRUE(fault.Raised());
        }
        c.next();
    }
}

}  // namespace
