// The three channels as the marking client drives them: an upload thread per channel that
// connects before each item. A channel that is connected or in use never makes another thread
// wait, so a channel whose server connection fails or stalls leaves the others uploading; and
// UninitDataUpload cuts whatever is in progress short, whatever the network does, before it
// deletes the channels. Pauses are real here: the faults must cost what they cost in the program.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "IDLImpl/OmbiClientImpl/OmbiDataUpload.h"
#include "TestText.h"
#include "UploadFixture.h"

namespace {

// Real pauses for one test, whatever becomes of it.
class RealPauses {
public:
    RealPauses() { Pauses::Real(); }
    ~RealPauses() { Pauses::Fake(); }
};

DWORD Since(DWORD start)
{
    return GetTickCount() - start;
}

// A loopback port whose connections stall: the listener never accepts and its queue is full, so
// the system drops every further connection request unanswered.
class BlackHole {
public:
    BlackHole()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 1);
        int length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int index = 0; index < 4; ++index) {
            SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(filler, FIONBIO, &nonBlocking);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            m_fillers.push_back(filler);
        }
        Sleep(200);
    }
    ~BlackHole()
    {
        for (SOCKET filler : m_fillers)
            closesocket(filler);
        closesocket(m_listener);
    }
    int Port() const { return m_port; }

    // Whether a connection request really goes unanswered.
    bool Stalls() const
    {
        SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(probe, FIONBIO, &nonBlocking);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(m_port));
        connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fd_set written, failed;
        FD_ZERO(&written);
        FD_ZERO(&failed);
        FD_SET(probe, &written);
        FD_SET(probe, &failed);
        timeval wait = {0, 500000};
        const int ready = select(0, nullptr, &written, &failed, &wait);
        closesocket(probe);
        return ready == 0;
    }

private:
    SOCKET m_listener;
    std::vector<SOCKET> m_fillers;
    int m_port = 0;
};

class ParallelTest : public UploadFixture {
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        ASSERT_EQ(0, Connect());
        ASSERT_EQ(0, Start(L"plan-parallel", &taskId));
        AwaitConnections(3);
    }

    void SetKnob(const char* knob, const Json::Value& value)
    {
        Json::Value knobs;
        knobs["sheet"][knob] = value;
        Simulator::Get().SetKnobs(knobs);
    }

    // One item as an upload thread sends it: connect, then upload on its own channel. Returns
    // the item's errorCode (the connect result when that failed) and how long it took.
    LONG Item(int channel, const std::vector<std::string>& pair, DWORD* took = nullptr)
    {
        const DWORD start = GetTickCount();
        int connected = -1;
        if (client->ConnectServer("0123456789ABCDEF", "ticket-1", &connected) != S_OK || connected != 0) {
            if (took)
                *took = Since(start);
            return connected;
        }
        const UploadResult result = Upload(channel, pair, taskId);
        if (took)
            *took = Since(start);
        return result.errorCode;
    }

    // The names of the zips that reached the server whole.
    std::map<std::string, int> WholeZips()
    {
        std::map<std::string, int> whole;
        const Json::Value sheet = Simulator::Get().Sheet();
        for (const Json::Value& zip : sheet["zips"])
            if (zip["complete"].asBool())
                ++whole[zip["name"].asString()];
        return whole;
    }

    std::wstring taskId;
};

TEST_F(ParallelTest, HealthyChannelsKeepUploadingWhileOneServerConnectionIsRefused)
{
    RealPauses real;
    // The third channel loses its connection while the server takes no new ones: its item goes
    // through every attempt of the upload step, about two minutes of refused connects and pauses.
    SetKnob("refuse", true);
    client->ChannelFor(2)->Close();
    std::vector<std::vector<std::string>> pairs;
    for (int index = 0; index < 9; ++index)
        pairs.push_back(NewPair(120000));

    LONG refusedResult = -1;
    std::atomic<bool> refusedDone{false};
    std::thread refused([&] {
        refusedResult = Item(2, pairs[8]);
        refusedDone = true;
    });
    Sleep(300);  // the refused item is inside its retries

    // The two healthy upload threads, four items each.
    DWORD waits[2][4] = {};
    LONG results[2][4] = {};
    std::vector<std::thread> healthy;
    for (int channel = 0; channel < 2; ++channel)
        healthy.emplace_back([&, channel] {
            for (int item = 0; item < 4; ++item)
                results[channel][item] = Item(channel, pairs[static_cast<size_t>(channel * 4 + item)], &waits[channel][item]);
        });
    for (std::thread& thread : healthy)
        thread.join();
    EXPECT_FALSE(refusedDone) << "the refused item should still be retrying";
    for (int channel = 0; channel < 2; ++channel)
        for (int item = 0; item < 4; ++item) {
            EXPECT_EQ(0, results[channel][item]) << channel << "/" << item;
            EXPECT_LT(waits[channel][item], 2000u) << "item " << item << " of channel " << channel << " waited";
        }
    const std::map<std::string, int> whole = WholeZips();
    EXPECT_EQ(8u, whole.size());

    // The end of the program during the outage: the refused item is cut short and reported failed.
    const DWORD start = GetTickCount();
    EXPECT_EQ(S_OK, client->UninitDataUpload());
    const DWORD uninit = Since(start);
    refused.join();
    EXPECT_LT(uninit, 3000u);
    EXPECT_LT(Since(start), 3500u);
    EXPECT_EQ(1, refusedResult);
    EXPECT_EQ(nullptr, client->ChannelFor(0));
}

TEST_F(ParallelTest, StalledChannelMakesNoOtherCallWaitAndUninitCutsItsReceive)
{
    RealPauses real;
    // Every reply of the server is held back far longer than the receive time-out.
    SetKnob("reply_delay", 60.0);
    const std::vector<std::string> pair = NewPair(120000);
    UploadResult stalled;
    DWORD stalledEnded = 0;
    std::thread thread([&] {
        stalled = Upload(1, pair, taskId);
        stalledEnded = GetTickCount();
    });
    // Wait until its zip has reached the server: the channel is now waiting for the reply.
    for (int wait = 0; wait < 100 && Simulator::Get().Sheet()["zips"].size() == 0; ++wait)
        Sleep(50);
    ASSERT_EQ(1u, Simulator::Get().Sheet()["zips"].size());
    Sleep(200);

    DWORD start = GetTickCount();
    EXPECT_EQ(0, Connect());
    EXPECT_LT(Since(start), 300u) << "ConnectServer waited for the stalled channel";
    start = GetTickCount();
    EXPECT_EQ(S_OK, client->DisconnectServer());
    EXPECT_LT(Since(start), 300u) << "DisconnectServer waited for the stalled channel";
    // The idle channels were closed; connecting again opens them without touching the busy one.
    start = GetTickCount();
    EXPECT_EQ(0, Connect());
    EXPECT_LT(Since(start), 1000u);

    start = GetTickCount();
    EXPECT_EQ(S_OK, client->UninitDataUpload());
    EXPECT_LT(Since(start), 3000u);
    thread.join();
    EXPECT_LT(stalledEnded - start, 3000u);
    EXPECT_EQ(1, stalled.errorCode);
}

TEST_F(ParallelTest, UninitCutsAConnectThatGetsNoAnswer)
{
    RealPauses real;
    BlackHole hole;
    ASSERT_TRUE(hole.Stalls()) << "no way to make a connection stall here";
    WriteSettings("[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(hole.Port()) + "\r\n");
    ASSERT_EQ(S_OK, client->InitDataUpload());
    int result = -1;
    std::atomic<bool> returned{false};
    std::thread thread([&] {
        client->ConnectServer("0123456789ABCDEF", "ticket-1", &result);
        returned = true;
    });
    Sleep(1500);
    ASSERT_FALSE(returned);
    const DWORD start = GetTickCount();
    EXPECT_EQ(S_OK, client->UninitDataUpload());
    EXPECT_LT(Since(start), 3000u);
    thread.join();
    EXPECT_LT(Since(start), 3500u);
    EXPECT_EQ(1, result);
}

TEST_F(ParallelTest, UninitEndsAStopThatRetriesAgainstARefusingServer)
{
    RealPauses real;
    SetKnob("refuse", true);
    DropConnections();
    journal->Clear();
    std::thread thread([&] { client->StopUpload(CComBSTR(taskId.c_str())); });
    Sleep(1000);
    const DWORD start = GetTickCount();
    EXPECT_EQ(S_OK, client->UninitDataUpload());
    thread.join();
    EXPECT_LT(Since(start), 3000u);
    // Each channel still reports its stop once, as failed.
    EXPECT_EQ(std::vector<std::wstring>(3, L"sink OnUploadStop 5 ''"), journal->Lines());
}

}  // namespace
