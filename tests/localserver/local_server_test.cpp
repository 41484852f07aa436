// The local server on its port: answers through real connections, its own threads, its end in
// Uninit and a port that is already taken.
#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
