// A flood of malformed requests against the local server, with slow clients beside it: every
// connection ends with an answer or a close in bounded time, no answer is a server error, the
// well-formed projector requests among them keep their JSON answer, and the server answers
// normally afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "LocalServerFixture.h"

namespace {

// KindCount is not a kind: it sizes kKindNames and the tallies, and each round makes one case of
// every kind below it.
enum Kind { BadMethod, BadRequestLine, HugeHeader, BrokenEscape, InvalidJson, Garbage, BodyMismatch, KindCount };

// Indexed by Kind, so the order must follow the enum.
const char* const kKindNames[KindCount] = {"bad method",   "bad request line", "huge header", "broken escape",
                                           "odd json", "binary garbage",   "body mismatch"};

struct Case {
    Kind kind;
    std::string bytes;
    // Well-formed request lines to /projector/start must get the start JSON.
    bool expectsStartJson;
};

// Bounds are inclusive: 33..126 gives printable characters without space, 128..255 only high-bit
// bytes, and the default includes NUL.
std::string RandomBytes(std::mt19937& random, size_t count, int low = 0, int high = 255)
{
    std::uniform_int_distribution<int> byte(low, high);
    std::string text;
    for (size_t index = 0; index < count; ++index)
        text += static_cast<char>(byte(random));
    return text;
}

// choices must be nonempty. Every choice is built before Pick runs, so each call draws random
// numbers for all of them, not only the one chosen.
std::string Pick(std::mt19937& random, const std::vector<std::string>& choices)
{
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
}

// Letters and digits stay; every other byte becomes %XX in uppercase hex, so '{' (0x7B) gives
// "%7B".
std::string PercentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Case MakeCase(std::mt19937& random, Kind kind)
{
    auto count = [&](size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(random); };
    switch (kind) {
    case BadMethod: {
        // Methods that are overlong, high-bit, lowercase or hold a control byte, on an otherwise
        // normal request; none expects the start JSON.
        const std::string method = Pick(random, {RandomBytes(random, count(1, 80), 33, 126),
                                                 RandomBytes(random, count(1, 20), 128, 255), std::string(40, 'G'),
                                                 "get", "G\x01T"});
        return {kind, method + " /projector/start HTTP/1.1\r\nHost: x\r\n\r\n", false};
    }
    case BadRequestLine:
        // Lines missing parts, with an odd version, with no blank line or bare LFs, a 17000 to
        // 40000 character target, or a header without a colon.
        return {kind,
                Pick(random, {"GET\r\n\r\n", "GET /projector/start\r\n\r\n", "GET /projector/start HTTP/9.9.9.9\r\n\r\n",
                              "   \r\n\r\n", "GET /projector/start HTTP/1.1", "\r\n\r\n",
                              "GET /" + std::string(count(17000, 40000), 'a') + " HTTP/1.1\r\n\r\n",
                              "GET /projector/start HTTP/1.1\n\n", "GET /projector/start HTTP/1.1\r\nNoColon\r\n\r\n"}),
                false};
    case HugeHeader: {
        std::string headers;
        // Four shapes: a value of 8193 to 70000 bytes, 101 to 400 small headers, a name of 257 to
        // 5000 characters, or a value of bytes 1 to 255 with no NUL.
        switch (count(0, 3)) {
        case 0:
            headers = "X-Big: " + std::string(count(8193, 70000), 'v') + "\r\n";
            break;
        case 1:
            for (size_t index = 0, n = count(101, 400); index < n; ++index)
                headers += "X-" + std::to_string(index) + ": 1\r\n";
            break;
        case 2:
            headers = std::string(count(257, 5000), 'N') + ": 1\r\n";
            break;
        default:
            headers = "X-Bin: " + RandomBytes(random, count(1, 4000), 1, 255) + "\r\n";
            break;
        }
        return {kind, "GET /projector/start HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n", false};
    }
    case BrokenEscape: {
        std::string value;
        for (size_t index = 0, n = count(1, 12); index < n; ++index)
            value += Pick(random, {"%", "%G", "%4", "%ZZ", "%00", "%%", "%7B%22id%22%3A", "%E4%B8", "%FF%FE", "+",
                                   "%2", "%u0041", "%7B"});
        // The line and the path stay well formed and only the query is broken, so the start JSON
        // is expected.
        return {kind, "GET /projector/start?q=" + value + " HTTP/1.1\r\nHost: x\r\n\r\n", true};
    }
    case InvalidJson: {
        const size_t depth = count(1, 3000);
        const std::string json =
            Pick(random, {"{\"id\":", "{\"id\":1,}", "[" + std::string(depth, '[') + std::string(depth, ']'),
                          std::string(depth, '[') + "{", "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}",
                          "{\"id\":1e999999}", "{\"id\":-99999999999999999999999}", "{\"s\":\"\xff\xfe\"}",
                          "{\"s\":\"\\ud800\"}", "{\"id\":1}//", "{'id':1}", "\"text\"", "nul", "{\"k\":\"\\u0000\"}",
                          RandomBytes(random, count(1, 300), 32, 126)});
        // A request line beyond the server's limit is refused before it is read.
        const std::string target = "/projector/start?q=" + PercentEncode(json);
        // Example: depth 100 in the "[" choice gives 201 characters, 603 once encoded and a
        // 622-character target, so the answer is expected. Depth 3000 gives 6001 characters, 18003
        // encoded and an 18022-character target, so it is not.
        return {kind, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n", target.size() < 16000};
    }
    case Garbage:
        // Random bytes, NUL included, that need not look like a request at all, so no answer is
        // expected.
        return {kind, RandomBytes(random, count(1, 3000)), false};
    case BodyMismatch:
    default: {
        // The body is never read, so a request whose headers are sound gets its answer whatever
        // follows them.
        const bool sound = count(0, 1) == 0;
        const std::string rest =
            sound ? Pick(random, {"Content-Length: 100000\r\n\r\n{", "Expect: 100-continue\r\nContent-Length: 9\r\n\r\n",
                                  "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + RandomBytes(random, 50)})
                  : Pick(random, {"Content-Length: -5\r\n\r\nabc", "Content-Length: 99999999999999999999\r\n\r\n",
                                  "Content-Length: x\r\n\r\n", "Transfer-Encoding: gzip, chunked\r\n\r\n"});
        return {kind, "POST /projector/start HTTP/1.1\r\nHost: x\r\n" + rest, sound};
    }
    }
}

TEST_F(LocalServerTest, SurvivesAThousandMalformedRequestsAndSlowClients)
{
    StartServer();

    // 160 rounds of seven kinds make 1120 cases.
    const int kPerKind = 160;
    // A fixed seed yields the same cases every run, so failures can be reproduced.
    std::mt19937 random(20261214);
    std::vector<Case> cases;
    for (int round = 0; round < kPerKind; ++round)
        for (int kind = 0; kind < KindCount; ++kind)
            cases.push_back(MakeCase(random, static_cast<Kind>(kind)));

    // One tally per kind, shared by the four flood threads, hence atomics. Each reply lands in
    // exactly one of the first six counters; the last two are counted on top.
    struct Tally {
        std::atomic<int> answered200{0}, answered400{0}, answeredOther{0}, closedSilently{0}, hung{0}, refused{0};
        std::atomic<int> wrongStartAnswer{0}, serverErrors{0};
    };
    Tally tally[KindCount];
    // Each flood thread claims the next unclaimed index, so every case is sent exactly once.
    std::atomic<size_t> next{0};
    const DWORD start = GetTickCount();

    auto flood = [&] {
        for (size_t index; (index = next++) < cases.size();) {
            const Case& c = cases[index];
            Tally& t = tally[c.kind];
            const RawReply reply = Exchange(c.bytes, 15000);
            // Order matters: not connected is refused, and a connection the server did not close
            // within 15 s is hung. Only closed ones are sorted by status, with 0 meaning no status
            // line arrived.
            if (!reply.connected)
                ++t.refused;
            else if (!reply.closedByServer)
                ++t.hung;
            else if (reply.status == 0)
                ++t.closedSilently;
            else if (reply.status == 200)
                ++t.answered200;
            else if (reply.status == 400)
                ++t.answered400;
            else
                ++t.answeredOther;
            // Such replies are also counted in answeredOther.
            if (reply.status >= 500)
                ++t.serverErrors;
            // Checked whatever the status, so an error page in place of the JSON counts as wrong.
            if (c.expectsStartJson && reply.body != kStartJson)
                ++t.wrongStartAnswer;
        }
    };

    // Slow clients beside the flood: some dribble a whole request a few bytes at a time, some
    // send half a request and then nothing until the server gives up on them.
    std::atomic<int> slowAnswered{0}, stallersCut{0};
    std::atomic<DWORD> longestStall{0};
    auto dribble = [&] {
        // The 78-byte request goes in 26 pieces of up to 3 bytes with 25 pauses of 40 ms, about a
        // second of dribbling.
        const RawReply reply = Exchange(Request("GET", "/projector/start?q=%7B%22slow%22%3A1%7D"), 15000, 3, 40);
        if (reply.body == kStartJson)
            ++slowAnswered;
    };
    auto stall = [&] {
        const DWORD begin = GetTickCount();
        // keepOpen and the unfinished header leave only the server able to end the connection. The
        // 30 s wait exceeds the 25 s bound below, so a staller that is not cut off fails both
        // checks.
        const RawReply reply = Exchange("GET /projector/start HTTP/1.1\r\nHost: x\r\nX-Half: ", 30000, 0, 0, true);
        const DWORD took = GetTickCount() - begin;
        if (reply.closedByServer)
            ++stallersCut;
        if (took > longestStall)
            longestStall = took;
    };

    std::vector<std::thread> threads;
    const int kSlow = 4, kStallers = 3;
    // Stallers start first so they hold connections while the others run; eleven threads in all.
    for (int index = 0; index < kStallers; ++index)
        threads.emplace_back(stall);
    for (int index = 0; index < kSlow; ++index)
        threads.emplace_back(dribble);
    for (int index = 0; index < 4; ++index)
        threads.emplace_back(flood);
    for (std::thread& thread : threads)
        thread.join();
    const DWORD elapsed = GetTickCount() - start;

    printf("local server fuzz: %u malformed requests in %lu ms on 4 connections at a time, "
           "%d slow clients, %d stalled clients\n",
           static_cast<unsigned>(cases.size()), static_cast<unsigned long>(elapsed), kSlow, kStallers);
    printf("  %-17s %5s %5s %5s %6s %5s %7s %11s\n", "kind", "200", "400", "other", "closed", "hung", "refused",
           "wrong JSON");
    for (int kind = 0; kind < KindCount; ++kind) {
        const Tally& t = tally[kind];
        printf("  %-17s %5d %5d %5d %6d %5d %7d %11d\n", kKindNames[kind], t.answered200.load(), t.answered400.load(),
               t.answeredOther.load(), t.closedSilently.load(), t.hung.load(), t.refused.load(),
               t.wrongStartAnswer.load());
        EXPECT_EQ(0, t.hung.load()) << kKindNames[kind];
        EXPECT_EQ(0, t.refused.load()) << kKindNames[kind];
        EXPECT_EQ(0, t.serverErrors.load()) << kKindNames[kind];
        EXPECT_EQ(0, t.wrongStartAnswer.load()) << kKindNames[kind];
    }
    printf("  slow clients answered: %d of %d; stalled clients cut off: %d of %d, the longest after %lu ms\n",
           slowAnswered.load(), kSlow, stallersCut.load(), kStallers, static_cast<unsigned long>(longestStall.load()));
    EXPECT_EQ(kSlow, slowAnswered.load());
    EXPECT_EQ(kStallers, stallersCut.load());
    EXPECT_LT(longestStall.load(), 25000u);
    // Some of the odd JSON is read all the same (trailing text, a trailing comma, numbers beyond
    // every range); what matters here is that the answer never changes.
    const auto heard = sink.Requests();
    printf("  records handed to the sinks: %u of %u projector requests\n",
           static_cast<unsigned>(std::count_if(heard.begin(), heard.end(),
                                               [](const ProjectorSink::Request& r) { return r.param != "null"; })),
           static_cast<unsigned>(heard.size()));

    // And afterwards the server answers as before.
    sink.Clear();
    const RawReply after = Exchange(Request("GET", "/projector/start?q=%7B%22id%22%3A7%7D"));
    EXPECT_EQ(200, after.status);
    EXPECT_EQ(kStartJson, after.body);
    ASSERT_EQ(1u, sink.Requests().size());
    // The record arrives as styled JSON text of the decoded query object.
    EXPECT_EQ("{\n   \"id\" : 7\n}\n", sink.Requests()[0].param);
}

}  // namespace
