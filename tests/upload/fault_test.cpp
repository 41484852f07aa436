// Faults of the sheet server during uploads: a connection closed in the middle of a zip, a server
// that refuses and comes back, a reply that stalls past the receive time-out, a reply whose tail
// comes late. Whatever happens, each zip ends either received whole by the server or reported
// failed to the caller, never both and never neither, and a stop is acknowledged only when the
// server answered it.
#include <gtest/gtest.h>

#include <map>

#include "IDLImpl/OmbiClientImpl/OmbiDataUpload.h"
#include "TestText.h"
#include "UploadFixture.h"

namespace {

class FaultTest : public UploadFixture {
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        ASSERT_EQ(0, Connect());
        ASSERT_EQ(0, Start(L"plan-faults", &taskId));
    }

    void SetKnobs(const char* knob, const Json::Value& value, int times = 0)
    {
        Json::Value knobs;
        knobs["sheet"][knob] = value;
        if (times)
            knobs["sheet"]["times"] = times;
        Simulator::Get().SetKnobs(knobs);
    }

    UploadResult UploadPair(int channel)
    {
        const UploadResult result = Upload(channel, NewPair(120000), taskId);
        results.push_back(result);
        return result;
    }

    // Every upload reported as done arrived whole; none reported failed arrived whole.
    void ExpectEachZipEitherArrivedOrFailed()
    {
        std::map<std::string, int> whole;
        const Json::Value zips = Simulator::Get().Sheet()["zips"];
        for (const Json::Value& zip : zips)
            if (zip["complete"].asBool() && zip["zip_error"].isNull())
                ++whole[zip["name"].asString()];
        for (const UploadResult& result : results) {
            ASSERT_TRUE(result.errorCode == 0 || result.errorCode == 1);
            const std::string name = ZipName(result.filePath);
            if (result.errorCode == 0) {
                EXPECT_GE(whole[name], 1) << name << " reported uploaded but never arrived whole: " << zips.toStyledString();
            } else {
                EXPECT_EQ(0, whole[name]) << name << " reported failed but arrived whole";
            }
        }
    }

    std::wstring taskId;
    std::vector<UploadResult> results;
};

TEST_F(FaultTest, ConnectionClosedMidZipIsSentAgainOnANewConnection)
{
    SetKnobs("close_after_bytes", 30000, 1);
    EXPECT_EQ(0, UploadPair(0).errorCode);
    const Json::Value zips = Simulator::Get().Sheet()["zips"];
    ASSERT_EQ(2u, zips.size());
    EXPECT_FALSE(zips[0]["complete"].asBool());
    EXPECT_TRUE(zips[1]["complete"].asBool());
    EXPECT_EQ(zips[0]["name"], zips[1]["name"]);
    EXPECT_EQ(0, UploadPair(1).errorCode);
    ExpectEachZipEitherArrivedOrFailed();
}

TEST_F(FaultTest, RefusingServerFailsTheZipAndAServerBackTakesTheNext)
{
    AwaitConnections(3);
    SetKnobs("refuse", true);
    DropConnections();
    EXPECT_EQ(1, UploadPair(2).errorCode);
    // Ten attempts, each followed by a full connect step of ten refused attempts.
    EXPECT_EQ(10u + 10u * 10u, Pauses::Taken().size());

    SetKnobs("refuse", Json::Value());
    EXPECT_EQ(0, UploadPair(2).errorCode);
    EXPECT_EQ(0, UploadPair(0).errorCode);
    ExpectEachZipEitherArrivedOrFailed();
}

TEST_F(FaultTest, StalledReplyTimesOutAndTheRetryCompletes)
{
    SetKnobs("reply_delay", 11.0, 1);
    const DWORD start = GetTickCount();
    EXPECT_EQ(0, UploadPair(0).errorCode);
    EXPECT_GE(GetTickCount() - start, 9500u) << "the receive time-out is 10 s";
    const Json::Value zips = Simulator::Get().Sheet()["zips"];
    ASSERT_EQ(2u, zips.size());
    EXPECT_TRUE(zips[1]["complete"].asBool());
    ExpectEachZipEitherArrivedOrFailed();
}

TEST_F(FaultTest, LateTailOfAZipReplyIsNeverTakenAsTheAnswerToTheStop)
{
    // The zip's reply comes in two pieces, the second long after the channel stopped waiting for
    // it; the stop that follows is not answered once.
    Json::Value split;
    split["sheet"]["split_reply"] = 1;
    split["sheet"]["split_pause"] = 0.8;
    split["sheet"]["times"] = 1;
    Simulator::Get().SetKnobs(split);
    EXPECT_EQ(0, UploadPair(0).errorCode);
    SetKnobs("no_stop_reply", true, 1);
    journal->Clear();
    client->ChannelFor(0)->StopUpload(Utf8(taskId));

    const std::vector<std::wstring> reports = journal->Lines();
    ASSERT_EQ(1u, reports.size());
    if (reports[0] == L"sink OnUploadStop 0 ''") {
        // The server records a stop as answered just after sending the answer.
        Json::Value stops;
        int answered = 0;
        for (int wait = 0; wait < 40 && answered == 0; ++wait) {
            if (wait)
                Sleep(50);
            stops = Simulator::Get().Sheet()["stops"];
            for (const Json::Value& stop : stops)
                answered += stop["replied"].asBool() ? 1 : 0;
        }
        EXPECT_EQ(1, answered) << "acknowledged without the server's answer: " << stops.toStyledString();
    } else {
        EXPECT_EQ(L"sink OnUploadStop 5 ''", reports[0]);
    }
    ExpectEachZipEitherArrivedOrFailed();
}

}  // namespace
