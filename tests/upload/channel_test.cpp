// The upload road against the simulator's sheet server: the settings that choose the server, the
// exact bytes of each command, the task id of a short reply, the stop reports, and the connect
// step's retries against a port where nothing listens.
#include <gtest/gtest.h>

#include <set>

#include "FileHelper.h"
#include "IDLImpl/OmbiClientImpl/OmbiDataUpload.h"
#include "TestText.h"
#include "UploadFixture.h"

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string Field(const std::string& text, size_t width)
{
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    return field;
}

TEST(UploadSettings, TheOverrideNeedsServerAndPortTogether)
{
    const struct {
        const char* ini;
        const char* host;
        int port;
    } cases[] = {
        {"", "127.0.0.1", 15751},
        {"[general]\r\nupload_server=10.1.2.3\r\n", "127.0.0.1", 15751},
        {"[general]\r\nupload_server=10.1.2.3\r\nupload_port=0\r\n", "127.0.0.1", 15751},
        {"[general]\r\nupload_port=16000\r\n", "127.0.0.1", 15751},
        {"[general]\r\nupload_server=\r\nupload_port=16000\r\n", "127.0.0.1", 15751},
        {"[general]\r\nupload_server=10.1.2.3\r\nupload_port=16000\r\n", "10.1.2.3", 16000},
        {"[ombi]\r\nsheet_server_host=sheets.school.example\r\n", "sheets.school.example", 15751},
    };
    for (const auto& c : cases) {
        WriteSettings(c.ini);
        COmbiDataUpload channel(nullptr);
        EXPECT_EQ(c.host, channel.GetServerHost()) << c.ini;
        EXPECT_EQ(c.port, channel.GetServerPort()) << c.ini;
    }
}

TEST(UploadConnect, TenAttemptsWithGrowingPausesAtRealSpeed)
{
    WriteSettings("[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(ClosedLoopbackPort()) + "\r\n");
    COmbiDataUpload channel(nullptr);
    Pauses::Real();
    int result = -1;
    const DWORD start = GetTickCount();
    EXPECT_TRUE(channel.ConnectServer("0123456789ABCDEF", "ticket", &result));
    const DWORD elapsed = GetTickCount() - start;
    Pauses::Fake();
    EXPECT_EQ(1, result);
    // 200 + 400 + ... + 2000 ms of pauses.
    EXPECT_GE(elapsed, 10900u);
    EXPECT_LT(elapsed, 20000u);
}

class ChannelTest : public UploadFixture {};

TEST_F(ChannelTest, RefusedPortMakesTenAttemptsOnEachChannel)
{
    WriteSettings("[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(ClosedLoopbackPort()) + "\r\n");
    ASSERT_EQ(S_OK, client->InitDataUpload());
    EXPECT_EQ(1, Connect());
    std::vector<DWORD> schedule;
    for (int channel = 0; channel < 3; ++channel)
        for (DWORD n = 1; n <= 10; ++n)
            schedule.push_back(200 * n);
    EXPECT_EQ(schedule, Pauses::Taken());
}

TEST_F(ChannelTest, MainRoadSendsExactFramesAndReportsEveryStop)
{
    const std::string userId = "0123456789ABCDEF";
    std::string ticket;
    for (int i = 0; i < 300; ++i)
        ticket += static_cast<char>('a' + i % 26);
    const std::wstring planId = L"PLAN-0123456789-abcdefghij";  // 26 characters: cut to 24
    ASSERT_EQ(0, Connect(userId.c_str(), ticket.c_str()));
    std::wstring taskId;
    ASSERT_EQ(0, Start(planId.c_str(), &taskId));
    EXPECT_EQ(32u, taskId.size());

    Json::Value sheet = Simulator::Get().Sheet();
    ASSERT_EQ(1u, sheet["starts"].size());
    const Json::Value& start = sheet["starts"][0];
    const std::string expected =
        std::string(1, '\x01') + Field(Utf8(planId), 24) + Field(userId, 128) + '\xFF' + ticket.substr(0, 255);
    EXPECT_EQ(Hex(expected), start["frame_hex"].asString());
    EXPECT_EQ(Utf8(taskId), start["task_id"].asString());

    std::vector<std::vector<std::string>> sent;
    for (int channel = 0; channel < 3; ++channel) {
        sent.push_back(NewPair());
        const UploadResult result = Upload(channel, sent.back(), taskId);
        EXPECT_EQ(0, result.errorCode) << channel;
        EXPECT_EQ("upload_zip_" + std::to_string(channel) + ".zip", ZipName(result.filePath));
    }
    sheet = Simulator::Get().Sheet();
    ASSERT_EQ(3u, sheet["zips"].size());
    for (Json::ArrayIndex index = 0; index < 3; ++index) {
        const Json::Value& zip = sheet["zips"][index];
        EXPECT_TRUE(zip["complete"].asBool());
        EXPECT_TRUE(zip["known_task"].asBool());
        EXPECT_EQ(Utf8(taskId), zip["task_id"].asString());
        ASSERT_EQ(2u, zip["entries"].size());
        EXPECT_EQ("sheet" + std::to_string(index) + "a.jpg", zip["entries"][0]["name"].asString());
        EXPECT_EQ("sheet" + std::to_string(index) + "b.jpg", zip["entries"][1]["name"].asString());
        EXPECT_TRUE(zip["entries"][0]["zero_dates"].asBool());
        EXPECT_EQ(8, zip["entries"][0]["method"].asInt());
    }
    // Three separate connections carried them.
    std::set<int> connections;
    for (const Json::Value& zip : sheet["zips"])
        connections.insert(zip["connection"].asInt());
    EXPECT_EQ(3u, connections.size());

    journal->Clear();
    EXPECT_EQ(S_OK, client->StopUpload(CComBSTR(taskId.c_str())));
    EXPECT_EQ(std::vector<std::wstring>(3, L"sink OnUploadStop 0 ''"), journal->Lines());
    sheet = Simulator::Get().Sheet();
    ASSERT_EQ(3u, sheet["stops"].size());
    EXPECT_EQ(Hex('\x05' + Utf8(taskId)), sheet["stops"][0]["frame_hex"].asString());
}

TEST_F(ChannelTest, ZipHeaderCarriesTheLengthBigEndian)
{
    // Grow one image until its zip is exactly 20000 bytes.
    const std::string image = folder + "page.jpg";
    size_t size = 19000;
    long long zipSize = 0;
    for (int round = 0; round < 8 && zipSize != 20000; ++round) {
        WriteImage(image, size, true, 3);
        char buffer[OMBI_ZIP_PATH_BUFFER_SIZE] = {};
        char* target = buffer;
        const char* list[] = {image.c_str()};
        ASSERT_EQ(S_OK, client->PackFiles("", list, 1, &target));
        zipSize = GetFileSize64A(buffer);
        size = static_cast<size_t>(static_cast<long long>(size) + 20000 - zipSize);
    }
    ASSERT_EQ(20000, zipSize);
    ASSERT_EQ(0, Connect());
    std::wstring taskId;
    ASSERT_EQ(0, Start(L"plan", &taskId));
    const UploadResult result = Upload(1, {image}, taskId);
    EXPECT_EQ(0, result.errorCode);
    const Json::Value zip = Simulator::Get().Sheet()["zips"][0];
    const std::string header = zip["header_hex"].asString();
    ASSERT_EQ(169u * 2, header.size());
    EXPECT_EQ("07", header.substr(0, 2));
    EXPECT_EQ("0000000000004e20", header.substr(2 + 64, 16));
    EXPECT_EQ(Hex(Field(ZipName(result.filePath), 128)), header.substr(2 + 64 + 16));
    EXPECT_EQ(20000, zip["received"].asInt());
    EXPECT_TRUE(zip["complete"].asBool());
}

TEST_F(ChannelTest, ShortStartReplyKeepsTheTaskIdAtFullWidth)
{
    Json::Value knobs;
    knobs["sheet"]["short_start_reply"] = 10;
    knobs["sheet"]["times"] = 1;
    Simulator::Get().SetKnobs(knobs);
    ASSERT_EQ(0, Connect());
    std::wstring taskId;
    ASSERT_EQ(0, Start(L"plan", &taskId));
    const std::string sent = Simulator::Get().Sheet()["starts"][0]["task_id"].asString();
    EXPECT_EQ(Utf8(taskId), sent.substr(0, 8));
    const std::string& kept = client->ChannelFor(0)->GetTaskId();
    EXPECT_EQ(32u, kept.size());
    EXPECT_EQ(sent.substr(0, 8) + std::string(24, '\0'), kept);
}

TEST_F(ChannelTest, StartWithoutPlanIdTriesTenTimesAndGivesNoRecord)
{
    CComPtr<IDataStruct> record;
    EXPECT_EQ(S_OK, client->StartUpload(nullptr, &record));
    EXPECT_EQ(nullptr, record.p);
    EXPECT_EQ(10u, Pauses::Taken().size());
}

TEST_F(ChannelTest, StopAfterTheServerDroppedTheConnectionsConnectsAgain)
{
    ASSERT_EQ(0, Connect());
    DropConnections();
    journal->Clear();
    EXPECT_EQ(S_OK, client->StopUpload(CComBSTR(L"0123456789abcdef0123456789abcdef")));
    EXPECT_EQ(std::vector<std::wstring>(3, L"sink OnUploadStop 0 ''"), journal->Lines());
    // One failed attempt and one pause per channel, then a new connection takes the stop.
    EXPECT_EQ(3u, Pauses::Taken().size());
    EXPECT_EQ(3u, Simulator::Get().Sheet()["stops"].size());
}

TEST_F(ChannelTest, StopWithTheServerGoneReportsNetworkFailureOncePerChannel)
{
    ASSERT_EQ(0, Connect());
    AwaitConnections(3);
    Json::Value knobs;
    knobs["sheet"]["refuse"] = true;
    Simulator::Get().SetKnobs(knobs);
    DropConnections();
    journal->Clear();
    EXPECT_EQ(S_OK, client->StopUpload(CComBSTR(L"0123456789abcdef0123456789abcdef")));
    EXPECT_EQ(std::vector<std::wstring>(3, L"sink OnUploadStop 5 ''"), journal->Lines());
    EXPECT_EQ(30u, Pauses::Taken().size());
}

}  // namespace
