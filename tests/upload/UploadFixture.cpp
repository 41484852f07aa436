#include "UploadFixture.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "FileHelper.h"
#include "TestText.h"

void UploadFixture::SetUp()
{
    Pauses::Clear();
    Simulator::Get().Reset();
    PointAtSimulator();
    folder = NewFolder("upload");
    CComObject<CThinOmbiClientImpl>* created = nullptr;
    ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
    client = created;
    ASSERT_EQ(S_OK, client->SetDataPath(folder.c_str()));
    ASSERT_EQ(S_OK, client->InitDataUpload());
    ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
}

void UploadFixture::TearDown()
{
    client->UnregisterCallback(&sink);
    client->UninitDataUpload();
    client->Uninit();
    Pauses::Clear();
    Simulator::Get().Reset();
    DeleteDirectory(folder);
}

int UploadFixture::Connect(const char* userId, const char* ticket)
{
    int result = -1;
    EXPECT_EQ(S_OK, client->ConnectServer(userId, ticket, &result));
    return result;
}

LONG UploadFixture::Start(const wchar_t* planId, std::wstring* taskId)
{
    CComPtr<IDataStruct> record;
    EXPECT_EQ(S_OK, client->StartUpload(CComBSTR(planId), &record));
    if (!record)
        return -1;
    LONG code = -1;
    record->GetInt(L"errorCode", &code);
    CComBSTR task;
    if (code == 0 && taskId && SUCCEEDED(record->GetString(L"taskId", &task)))
        *taskId = task ? static_cast<const wchar_t*>(task) : L"";
    return code;
}

UploadResult UploadFixture::Upload(int channel, const std::vector<std::string>& images, const std::wstring& taskId)
{
    CComPtr<IGeneralArray> files;
    EXPECT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&files)));
    for (const std::string& image : images)
        files->AddString(CComBSTR(Wide(image).c_str()));
    CComPtr<IDataStruct> record;
    EXPECT_EQ(S_OK, client->UploadFile(channel, files, CComBSTR(taskId.c_str()), &record));
    UploadResult result;
    if (!record)
        return result;
    record->GetInt(L"errorCode", &result.errorCode);
    CComBSTR path;
    if (SUCCEEDED(record->GetString(L"filePath", &path)) && path)
        result.filePath = static_cast<const wchar_t*>(path);
    return result;
}

std::vector<std::string> UploadFixture::NewPair(size_t size)
{
    std::vector<std::string> pair;
    for (int side = 0; side < 2; ++side) {
        const std::string path = folder + "sheet" + std::to_string(pairs) + (side ? "b" : "a") + ".jpg";
        WriteImage(path, size, true, static_cast<unsigned>(pairs * 2 + side + 7));
        pair.push_back(path);
    }
    ++pairs;
    return pair;
}

std::string ZipName(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return Utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

int UploadFixture::OpenConnections()
{
    int count = 0;
    const Json::Value connections = Simulator::Get().Sheet()["connections"];
    for (const Json::Value& connection : connections)
        count += connection["closed"].isNull() ? 1 : 0;
    return count;
}

void UploadFixture::AwaitConnections(int count)
{
    for (int wait = 0; wait < 100 && OpenConnections() < count; ++wait)
        Sleep(50);
    EXPECT_EQ(count, OpenConnections()) << Simulator::Get().Sheet()["connections"].toStyledString();
}

void UploadFixture::DropConnections()
{
    AwaitConnections(3);
    Simulator::Get().Control("POST", "/sheet/drop", Json::Value(Json::objectValue));
    for (int wait = 0; wait < 100 && OpenConnections() > 0; ++wait)
        Sleep(50);
    EXPECT_EQ(0, OpenConnections());
}
