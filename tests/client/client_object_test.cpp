// The client object's own work: argument guards, the data path, the channel choice, the zip path
// buffer, the channels' hold on the object and the local server's request entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QuarneBase/QuarneBaseApi.h>

#include "CallbackCenter.h"
#include "IDLImpl/OmbiClientImpl/OmbiPackFiles.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "RecordingSink.h"

namespace {

typedef std::vector<std::wstring> Lines;

// Builds a general array holding the given strings in order; an empty list gives an empty array.
// Creation is checked with EXPECT rather than ASSERT, so a failure is reported and the test goes
// on.
CComPtr<IGeneralArray> NewArray(std::initializer_list<const wchar_t*> items)
{
    CComPtr<IGeneralArray> array;
    EXPECT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&array)));
    for (const wchar_t* item : items)
        array->AddString(item);
    return array;
}

// Each test gets a new client held by one reference. TearDown calls UninitDataUpload so that
// channels made by InitDataUpload let go of the object; the lock-count test shows that without
// this call they keep it alive.
class ClientObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComObject<CThinOmbiClientImpl>* created = nullptr;
        ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
        // CreateInstance hands back the object with no references; this assignment gives it its
        // first one.
        client = created;
    }

    void TearDown() override
    {
        // The lock-count test releases client itself, so the null check skips the uninit there.
        if (client)
            client->UninitDataUpload();
    }

    CComPtr<CComObject<CThinOmbiClientImpl>> client;
};

TEST_F(ClientObjectTest, GuardsAnswerWithTheirCodes)
{
    CComBSTR task(L"task");
    CComPtr<IGeneralArray> files = NewArray({L"C:\\scan\\1.jpg"});
    CComPtr<IGeneralArray> none = NewArray({});
    CComPtr<IDataStruct> record;
    int result = 0;
    // zipPath points at a caller buffer of the size CopyZipPath fills in the ZipPathBuffer test.
    char buffer[OMBI_ZIP_PATH_BUFFER_SIZE] = {};
    char* zipPath = buffer;
    const char* list[] = {"C:\\scan\\1.jpg"};

    // Before InitDataUpload and SetDataPath: no channels, no packer.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } before[] = {
        {"ConnectServer", [&] { return client->ConnectServer("id", "ticket", &result); }, E_FAIL},
        {"StartUpload", [&] { return client->StartUpload(task, &record); }, E_FAIL},
        {"StopUpload", [&] { return client->StopUpload(task); }, E_INVALIDARG},
        {"DisconnectServer", [&] { return client->DisconnectServer(); }, E_FAIL},
        {"ClearUploadFolder", [&] { return client->ClearUploadFolder(); }, E_FAIL},
        {"PackFiles", [&] { return client->PackFiles("", list, 1, &zipPath); }, S_FALSE},
        {"UploadFile without a channel", [&] { return client->UploadFile(0, files, task, &record); }, S_OK},
        {"LoginOmbi without a data path", [&] { return client->LoginOmbi("teacher", "secret"); }, E_FAIL},
        {"StartHttpServer without Init", [&] { return client->StartHttpServer(); }, E_FAIL},
        {"RegisterCallback NULL", [&] { return client->RegisterCallback(nullptr); }, E_INVALIDARG},
        {"UnregisterCallback NULL", [&] { return client->UnregisterCallback(nullptr); }, E_INVALIDARG},
        {"SetDataPath NULL", [&] { return client->SetDataPath(nullptr); }, E_FAIL},
        {"IsCurLoginOmbi", [&] { return client->IsCurLoginOmbi(); }, S_OK},
        {"Reserved", [&] { return client->Reserved(); }, S_OK},
    };
    // The calls run in table order against the same untouched object, so none of them may set up
    // state for a later one; the name is printed with a failure.
    for (const auto& c : before)
        EXPECT_EQ(c.expected, c.call()) << c.name;
    // The refused SetDataPath(nullptr) entry must leave neither a packer nor a stored path.
    EXPECT_EQ(nullptr, client->GetPacker()) << "a refused SetDataPath made a packer";
    EXPECT_TRUE(client->GetDataPath().empty());

    // From here channels exist and SetDataPath has made a packer, so the calls below reach the
    // argument checks instead of the missing-state checks.
    ASSERT_EQ(S_OK, client->InitDataUpload());
    ASSERT_EQ(S_OK, client->SetDataPath("C:\\ProgramData\\"));
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } after[] = {
        {"ConnectServer empty ticket", [&] { return client->ConnectServer("id", "", &result); }, E_FAIL},
        {"ConnectServer empty user id", [&] { return client->ConnectServer("", "ticket", &result); }, E_FAIL},
        {"ConnectServer NULL ticket", [&] { return client->ConnectServer("id", nullptr, &result); }, E_FAIL},
        {"ConnectServer NULL result", [&] { return client->ConnectServer("id", "ticket", nullptr); }, E_INVALIDARG},
        {"StopUpload NULL task", [&] { return client->StopUpload(nullptr); }, E_INVALIDARG},
        {"UploadFile no files", [&] { return client->UploadFile(0, none, task, &record); }, E_FAIL},
        {"UploadFile NULL files", [&] { return client->UploadFile(0, nullptr, task, &record); }, E_INVALIDARG},
        {"UploadFile NULL task", [&] { return client->UploadFile(0, files, nullptr, &record); }, E_INVALIDARG},
        {"UploadFile NULL result", [&] { return client->UploadFile(0, files, task, nullptr); }, E_INVALIDARG},
        {"LoginOmbi NULL password", [&] { return client->LoginOmbi("teacher", nullptr); }, E_FAIL},
        {"LoginOmbi NULL name", [&] { return client->LoginOmbi(nullptr, "secret"); }, E_FAIL},
        {"DisconnectServer", [&] { return client->DisconnectServer(); }, S_OK},
    };
    // Setting result to 42 before every call exposes a guard that writes the out value before
    // refusing; only the ConnectServer entries pass &result, but the check costs nothing for the
    // others.
    for (const auto& c : after) {
        result = 42;
        EXPECT_EQ(c.expected, c.call()) << c.name;
        EXPECT_EQ(42, result) << c.name << " touched the result";
    }
    // No refused UploadFile may have filled the record.
    EXPECT_EQ(nullptr, record.p);
}

// SetDataPath adds a backslash only when the path does not already end in one: "C:\\a\\b/c" ends
// in a slash and still gets one, and "" becomes "\\". The packer gets the path as passed, so
// "C:\\data" gives the upload folder "C:\\dataquarne\\OmbiMarking\\UpLoad\\".
TEST_F(ClientObjectTest, DataPathGetsABackslashThePackerThePathAsPassed)
{
    const struct {
        const char* path;
        const char* stored;
        const char* uploadFolder;
    } cases[] = {
        {"C:\\data", "C:\\data\\", "C:\\dataquarne\\OmbiMarking\\UpLoad\\"},
        {"C:\\data\\", "C:\\data\\", "C:\\data\\quarne\\OmbiMarking\\UpLoad\\"},
        {"C:\\a\\b/c", "C:\\a\\b/c\\", "C:\\a\\b/cquarne\\OmbiMarking\\UpLoad\\"},
        {"", "\\", "quarne\\OmbiMarking\\UpLoad\\"},
    };
    // The same client takes every path in turn, so each SetDataPath must replace the stored path
    // and the packer.
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, client->SetDataPath(c.path)) << c.path;
        EXPECT_EQ(c.stored, client->GetDataPath()) << c.path;
        ASSERT_NE(nullptr, client->GetPacker()) << c.path;
        EXPECT_EQ(c.uploadFolder, client->GetPacker()->GetUploadFolder()) << c.path;
    }
    // After Uninit there is no packer, and PackFiles answers S_FALSE even with null arguments, as
    // it did before any SetDataPath.
    ASSERT_EQ(S_OK, client->Uninit());
    EXPECT_EQ(nullptr, client->GetPacker());
    EXPECT_EQ(S_FALSE, client->PackFiles(nullptr, nullptr, 0, nullptr));
}

// ChannelFor gives null before InitDataUpload, then three distinct channels for 0, 1 and 2; any
// other index, such as 7, 3 or -1, maps to the third.
TEST_F(ClientObjectTest, UploadFileChannelChoice)
{
    EXPECT_EQ(nullptr, client->ChannelFor(0));
    ASSERT_EQ(S_OK, client->InitDataUpload());
    COmbiDataUpload* first = client->ChannelFor(0);
    COmbiDataUpload* second = client->ChannelFor(1);
    COmbiDataUpload* third = client->ChannelFor(2);
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first != second && second != third && first != third);
    const struct {
        int channel;
        COmbiDataUpload* expected;
    } cases[] = {{0, first}, {1, second}, {2, third}, {7, third}, {3, third}, {-1, third}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, client->ChannelFor(c.channel)) << "channel " << c.channel;
}

// The baseline count already includes the fixture's object. After two InitDataUpload calls and the
// release of the test's reference, the count is unchanged, so the channels keep the object alive.
// UninitDataUpload then drops the count by exactly one; a reference leaked by the second
// InitDataUpload would keep it at the baseline.
TEST_F(ClientObjectTest, ChannelsKeepTheObjectAliveUntilUninitDataUpload)
{
    const LONG before = CComModule::Instance().GetLockCount();
    ASSERT_EQ(S_OK, client->InitDataUpload());
    // Running it again replaces the channels without leaking references.
    ASSERT_EQ(S_OK, client->InitDataUpload());
    // The raw pointer is kept because Release nulls client; until UninitDataUpload only the
    // channels' references keep it valid.
    CThinOmbiClientImpl* raw = client;
    client.Release();
    EXPECT_EQ(before, CComModule::Instance().GetLockCount()) << "the channels let the object go";
    EXPECT_EQ(S_OK, raw->UninitDataUpload());
    EXPECT_EQ(before - 1, CComModule::Instance().GetLockCount());
}

TEST_F(ClientObjectTest, BindsTheNetworkLibraryFromTheProgramFolder)
{
    // A freshly created object already has the request service, without InitDataUpload.
    EXPECT_NE(nullptr, client->GetHttpRequestService());
}

TEST(ZipPathBuffer, CopiesWhatFitsAndTerminates)
{
    const struct {
        size_t length;
        size_t copied;
    } cases[] = {{0, 0}, {40, 40}, {511, 511}, {512, 511}, {700, 511}};
    for (const auto& c : cases) {
        // The buffer is 16 bytes longer and filled with '#', so any write at index
        // OMBI_ZIP_PATH_BUFFER_SIZE shows. The cases expect at most 511 characters to be copied
        // and always a terminator, so lengths 512 and 700 are cut to 511.
        char buffer[OMBI_ZIP_PATH_BUFFER_SIZE + 16];
        memset(buffer, '#', sizeof(buffer));
        const std::string path(c.length, 'z');
        CThinOmbiClientImpl::CopyZipPath(path, buffer);
        EXPECT_EQ(c.copied, strlen(buffer)) << c.length;
        EXPECT_EQ('#', buffer[OMBI_ZIP_PATH_BUFFER_SIZE]) << c.length << ": wrote past the buffer";
    }
}

// Registers the recording sink once the client exists, and unregisters it before the base TearDown
// uninitialises the client.
class ProcessTest : public ClientObjectTest {
protected:
    void SetUp() override
    {
        ClientObjectTest::SetUp();
        ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    }
    void TearDown() override
    {
        EXPECT_EQ(S_OK, client->UnregisterCallback(&sink));
        ClientObjectTest::TearDown();
    }

    // The journal is declared before the sink because members are built in declaration order, and
    // the sink is given the journal when it is built.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    RecordingSink sink{L"sink", journal};
};

TEST_F(ProcessTest, ProjectorStartAnswersAndEveryRequestFires)
{
    // Process is reached through the CHttpRequestProcess base, converted from the object pointer
    // through CThinOmbiClientImpl.
    CHttpRequestProcess* process = static_cast<CThinOmbiClientImpl*>(client);
    const struct {
        const wchar_t* module;
        const wchar_t* action;
        bool answered;
        ULONG reports;
    } cases[] = {
        {L"Projector", L"START", true, 0}, {L"projector", L"start", true, 0}, {L"PROJECTOR", L"Stop", false, 0},
        {L"projector", L"pause", false, 1}, {L"camera", L"start", false, 0},  {L"", L"", false, 0},
    };
    // Only projector/start gets an answer, in any letter case. projector/pause raises one assert
    // report, while Stop and other modules raise none. Every request, including an empty one,
    // fires OnHttpRequest once with its texts and the param object.
    for (const auto& c : cases) {
        journal->Clear();
        CComBSTR module(c.module), action(c.action);
        CComPtr<IDataStruct> param;
        ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&param)));
        ULONG reportsBefore = 0, reportsAfter = 0;
        // The assert-report count is read before and after, so the difference counts only the
        // reports raised during Process.
        QuarneBase::GetAssertOutCount(&reportsBefore);
        CComPtr<IDataStruct> answer;
        EXPECT_EQ(S_OK, process->Process(module, action, param, &answer)) << c.module << L"/" << c.action;
        QuarneBase::GetAssertOutCount(&reportsAfter);
        EXPECT_EQ(c.reports, reportsAfter - reportsBefore);
        EXPECT_EQ(Lines{std::wstring(L"sink OnHttpRequest 0 '") + c.module + L"' '" + c.action + L"'"}, journal->Lines());
        EXPECT_EQ(param.p, sink.LastRecord());
        ASSERT_EQ(c.answered, answer.p != nullptr) << c.module << L"/" << c.action;
        if (!answer)
            continue;
        ULONG count = 0;
        answer->GetCount(&count);
        // The answer has exactly three fields: error 0, message "ok" and an empty data struct.
        EXPECT_EQ(3u, count);
        LONG error = -1;
        EXPECT_EQ(S_OK, answer->GetInt(L"error", &error));
        EXPECT_EQ(0, error);
        CComBSTR message;
        EXPECT_EQ(S_OK, answer->GetString(L"message", &message));
        EXPECT_STREQ(L"ok", message);
        CComPtr<IDataStruct> data;
        ASSERT_EQ(S_OK, answer->GetStruct(L"data", &data));
        // dataCount starts at 1, so a GetCount that writes nothing fails the zero check.
        ULONG dataCount = 1;
        data->GetCount(&dataCount);
        EXPECT_EQ(0u, dataCount);
    }

    // Without a place for the answer nothing is fired.
    journal->Clear();
    // With no out pointer for the answer, Process returns E_POINTER before the sink is called.
    EXPECT_EQ(E_POINTER, process->Process(CComBSTR(L"projector"), CComBSTR(L"start"), nullptr, nullptr));
    EXPECT_TRUE(journal->Lines().empty());
}

}  // namespace
