// The local server on its port: answers through real connections, its own threads, its end in
// Uninit and a port that is already taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/ThreadPool.h>

#include "LocalServerFixture.h"

namespace {

TEST_F(LocalServerTest, AnswersEveryRequestWith200AndHtml)
{
    StartServer();
    const char kId[] = "{\n   \"id\" : 1\n}\n";
    const struct {
        const char* method;
        const char* target;
        const char* body;
        const char* answer;
        const char* param;  // NULL: the sinks hear nothing
    } cases[] = {
        {"GET", "/projector/start", "", kStartJson, "null"},
        {"GET", "/PROJECTOR/START", "", kStartJson, "null"},
        {"GET", "//projector//start", "", kStartJson, "null"},
        {"GET", "/projector/start?q=%7B%22id%22%3A1%7D", "", kStartJson, kId},
        {"GET", "/projector/start?justtext", "", kStartJson, "null"},
        {"GET", "/projector/start?q=%7B%22id%22%3A", "", kStartJson, "null"},
        // The body is never read.
        {"POST", "/projector/start", "{\"id\":2}", kStartJson, "null"},
        {"PUT", "/projector/stop", "", kFailedPage, "null"},
        {"DELETE", "/projector/foo", "", kFailedPage, "null"},
        {"GET", "/projector", "", kUnknownPage, nullptr},
        {"GET", "/projector/start/x", "", kUnknownPage, nullptr},
        {"OPTIONS", "/", "", kUnknownPage, nullptr},
        {"BREW", "/favicon.ico", "", kUnknownPage, nullptr},
    };
    for (const auto& c : cases) {
        sink.Clear();
        const std::string label = std::string(c.method) + " " + c.target;
        const RawReply reply = Exchange(Request(c.method, c.target, c.body));
        EXPECT_TRUE(reply.closedByServer) << label;
        EXPECT_EQ(200, reply.status) << label;
        EXPECT_EQ("text/html", reply.contentType) << label;
        EXPECT_EQ(c.answer, reply.body) << label;
        const auto requests = sink.Requests();
        if (!c.param) {
            EXPECT_TRUE(requests.empty()) << label;
            continue;
        }
        ASSERT_EQ(1u, requests.size()) << label;
        EXPECT_EQ(c.param, requests[0].param) << label;
        EXPECT_NE(GetCurrentThreadId(), requests[0].threadId) << label;
    }
}

TEST_F(LocalServerTest, UninitEndsTheServerAndTheRunQueuedBehindIt)
{
    // The second run waits behind the first.
    StartServer();
    ASSERT_EQ(S_OK, client->StartHttpServer());

    const DWORD start = GetTickCount();
    ASSERT_EQ(S_OK, client->Uninit());
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_TRUE(WaitForServer(2000, false));
    // Both tasks let go of the object.
    client->AddRef();
    EXPECT_EQ(1u, client->Release());

    // The thread and the server start again.
    ASSERT_EQ(S_OK, client->Init());
    StartServer();
    EXPECT_EQ(kStartJson, Exchange(Request("GET", "/projector/start")).body);
}

TEST_F(LocalServerTest, ATakenPortLeavesTheLibraryWithoutItsServer)
{
    {
        Poco::Net::ServerSocket owner;
        owner.bind(Poco::Net::SocketAddress("0.0.0.0", kLocalServerPort), false);
        owner.listen(8);
        ASSERT_EQ(S_OK, client->StartHttpServer());
        Sleep(500);
        // Connections still reach the owner of the port; the library goes on.
        Poco::Net::StreamSocket probe(Poco::Net::SocketAddress("127.0.0.1", kLocalServerPort));
        EXPECT_TRUE(owner.poll(Poco::Timespan(5, 0), Poco::Net::Socket::SELECT_READ));
        Poco::Net::StreamSocket accepted = owner.acceptConnection();
        EXPECT_EQ(S_OK, client->IsCurLoginOmbi());
    }
    // The failed run left nothing behind that would end the next one at once.
    StartServer();
    Sleep(300);
    EXPECT_EQ(kStartJson, Exchange(Request("GET", "/projector/start")).body);
}

TEST_F(LocalServerTest, IdleConnectionsTakeNoThreadOfTheSharedPool)
{
    StartServer();
    Poco::ThreadPool& shared = Poco::ThreadPool::defaultPool();
    const int usedBefore = shared.used();
    const int allocatedBefore = shared.allocated();
    {
        std::vector<std::unique_ptr<Poco::Net::StreamSocket>> idle;
        for (int index = 0; index < 40; ++index)
            idle.emplace_back(new Poco::Net::StreamSocket(Poco::Net::SocketAddress("127.0.0.1", kLocalServerPort)));
        Sleep(500);
        EXPECT_EQ(usedBefore, shared.used());
        EXPECT_EQ(allocatedBefore, shared.allocated());
    }
    // Once the idle clients went away, requests are answered again.
    EXPECT_EQ(kStartJson, Exchange(Request("GET", "/projector/start"), 20000).body);
}

// Clients that connect and send nothing, or send half a head and stop, hold no worker: a
// well-formed request beside them is answered at once, with 8 of them (as many as there are
// workers) and with 50.
TEST_F(LocalServerTest, IdleAndHalfSentConnectionsDoNotDelayRequests)
{
    StartServer();
    for (const int idleCount : {8, 50}) {
        SCOPED_TRACE(idleCount);
        std::vector<std::unique_ptr<Poco::Net::StreamSocket>> idle;
        for (int index = 0; index < idleCount; ++index) {
            idle.emplace_back(new Poco::Net::StreamSocket(Poco::Net::SocketAddress("127.0.0.1", kLocalServerPort)));
            // Every other one sends the start of a request and nothing more.
            if (index % 2)
                idle.back()->sendBytes("GET /projector/start HTTP/1.1\r\nHo", 33);
        }
        Sleep(300);
        for (int round = 0; round < 3; ++round) {
            const DWORD begin = GetTickCount();
            const RawReply reply = Exchange(Request("GET", "/projector/start"), 5000);
            const DWORD took = GetTickCount() - begin;
            printf("local server: %d idle connections, request answered in %lu ms\n", idleCount,
                   static_cast<unsigned long>(took));
            EXPECT_EQ(kStartJson, reply.body);
            EXPECT_LT(took, 1000u);
        }
        // The idle ones are still open: the server has not dropped them to make room.
        int stillOpen = 0;
        for (auto& socket : idle) {
            socket->setReceiveTimeout(Poco::Timespan(0, 1000));
            char byte = 0;
            try {
                socket->receiveBytes(&byte, 1);
            } catch (const Poco::TimeoutException&) {
                ++stillOpen;
            } catch (const Poco::Exception&) {
            }
        }
        EXPECT_EQ(idleCount, stillOpen);
    }
}

// A head that never completes is cut off after the server's time-out, and so is a client that
// never sends anything.
TEST_F(LocalServerTest, HeadsThatNeverCompleteAreCutOff)
{
    StartServer();
    const DWORD begin = GetTickCount();
    std::thread silent([] { EXPECT_TRUE(Exchange("", 20000, 0, 0, true).closedByServer); });
    const RawReply half = Exchange("GET /projector/start HTTP/1.1\r\nHost: x\r\n", 20000, 0, 0, true);
    silent.join();
    const DWORD took = GetTickCount() - begin;
    EXPECT_TRUE(half.closedByServer);
    EXPECT_TRUE(half.status == 0 || half.status >= 400) << half.status;
    EXPECT_GE(took, 9000u);
    EXPECT_LT(took, 13000u);
}

}  // namespace
