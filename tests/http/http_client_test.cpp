// The request worker and downloads of the HTTP client, against the platform simulator.
#include <gtest/gtest.h>

#include <string>

#include "HttpTestSupport.h"
#include "IDLImpl/HttpClient/HttpClient.h"
#include "LoopPump.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

const char kSignInQuery[] = "w/invoke.htm?ticket=t&device=c&_s=cas&_d=hd|c&_m=doHdLogin";
const char kTeacher[] = "data=%7B%22loginName%22%3A%22teacher%22%2C%22password%22%3A%22ombi1880%22%7D";

// The port is looked up on each call, from the trusted simulator's "api" port.
std::string ApiUrl(const char* path)
{
    return "http://127.0.0.1:" + std::to_string(ApiPort()) + "/api/" + path;
}

std::string FileUrl(const char* path)
{
    return "http://127.0.0.1:" + std::to_string(FilesPort()) + "/" + path;
}

// Builds a POST record with every other field at its default. Tests change the method or timeout
// afterwards where they need to.
HttpRequestRecord Post(IHttpRequestHandler* handler, const std::string& url, const std::string& body)
{
    HttpRequestRecord record;
    record.handler = handler;
    record.method = "POST";
    record.url = url;
    record.body = body;
    return record;
}

class HttpRequestTest : public ::testing::Test {
protected:
    // Resets the simulator so that knobs from an earlier test, such as a stall, do not carry over.
    void SetUp() override { Simulator().Reset(); }
};

TEST_F(HttpRequestTest, RequestsRunOneAfterAnotherWithConsecutiveIds)
{
    RecordingRequestHandler handler;
    // The first answer is held back; the second must still come after it.
    Json::Value knobs;
    knobs["signin"]["fault"] = "stall";
    knobs["signin"]["stall_seconds"] = 1;
    // With times 1 only the first sign-in is held for about a second and later ones answer at
    // once. A client that did not run requests in sequence would then deliver the second answer
    // before the first.
    knobs["signin"]["times"] = 1;
    Simulator().SetKnobs(knobs);
    HttpRequestRecord first = Post(&handler, ApiUrl(kSignInQuery), kTeacher);
    HttpRequestRecord second = Post(&handler, ApiUrl(kSignInQuery), kTeacher);
    HttpRequestRecord bad = Post(&handler, ApiUrl(kSignInQuery), kTeacher);
    bad.method = "post";  // neither GET nor POST: nothing is sent, nothing reported
    HttpRequestRecord third = Post(&handler, ApiUrl(kSignInQuery), kTeacher);

    LONGLONG ids[4] = {};
    // Request only queues the record and returns its id at once. Results arrive later through the
    // handler callbacks.
    ASSERT_EQ(S_OK, CHttpClient::GetInstance()->Request(&first, &ids[0]));
    ASSERT_EQ(S_OK, CHttpClient::GetInstance()->Request(&second, &ids[1]));
    ASSERT_EQ(S_OK, CHttpClient::GetInstance()->Request(&bad, &ids[2]));
    ASSERT_EQ(S_OK, CHttpClient::GetInstance()->Request(&third, &ids[3]));
    // Ids are consecutive even across the rejected request, so the bad method still uses up an id.
    EXPECT_EQ(ids[0] + 1, ids[1]);
    EXPECT_EQ(ids[1] + 1, ids[2]);
    EXPECT_EQ(ids[2] + 1, ids[3]);
    // The test waits for three ends, not four, because the request with the bad method reports
    // nothing.
    ASSERT_TRUE(handler.WaitForEnds(3));

    // Every event of a request comes before any of the next; the bad one has none.
    std::vector<LONGLONG> order;
    int bytes = 0;
    for (const RequestEvent& event : handler.Events()) {
        ASSERT_NE(ids[2], event.id);
        // Consecutive events of the same id collapse into one entry. If requests interleaved, an
        // id would appear twice and the order comparison below would fail.
        if (order.empty() || order.back() != event.id)
            order.push_back(event.id);
        if (event.kind == "piece")
            bytes += static_cast<int>(event.text.size());
        // A completion's total must equal the bytes of the pieces since the previous completion;
        // resetting bytes checks each request alone. For example, pieces of 200 and 150 bytes
        // require total 350.
        if (event.kind == "complete") {
            EXPECT_EQ(bytes, event.number) << "total of request " << event.id;
            bytes = 0;
        }
        EXPECT_NE("exception", event.kind) << event.text;
    }
    EXPECT_EQ((std::vector<LONGLONG>{ids[0], ids[1], ids[3]}), order);
    // The status line and headers come ahead of the body.
    const std::string text = handler.Text(ids[0]);
    // The pieces carry the raw response, status line first, and the JSON body follows the blank
    // line that ends the headers.
    EXPECT_EQ(0u, text.find("HTTP/1.1 200")) << text;
    EXPECT_NE(std::string::npos, text.find("\r\n\r\n{\"success\":true")) << text;
}

TEST_F(HttpRequestTest, CancelEndsOnlyTheRequestItWasMeantFor)
{
    Json::Value knobs;
    knobs["signin"]["fault"] = "stall";
    knobs["signin"]["stall_seconds"] = 1;
    knobs["signin"]["times"] = 1;
    // The stall holds the first answer for a second, so CancelRequest acts while that request is
    // still in flight.
    Simulator().SetKnobs(knobs);
    RecordingRequestHandler handler;
    HttpRequestRecord cancelled = Post(&handler, ApiUrl(kSignInQuery), kTeacher);
    HttpRequestRecord later = Post(&handler, ApiUrl(kSignInQuery), kTeacher);
    LONGLONG cancelledId = 0, laterId = 0;
    ASSERT_EQ(S_OK, CHttpClient::GetInstance()->Request(&cancelled, &cancelledId));
    // CancelRequest takes no id. The test shows that it ends the request in flight and leaves the
    // request queued after it alone.
    CHttpClient::GetInstance()->CancelRequest();
    ASSERT_EQ(S_OK, CHttpClient::GetInstance()->Request(&later, &laterId));
    ASSERT_TRUE(handler.WaitForEnds(2));

    std::string cancelledEnd, laterEnd;
    for (const RequestEvent& event : handler.Events()) {
        if (event.kind == "exception" || event.kind == "complete")
            (event.id == cancelledId ? cancelledEnd : laterEnd) = event.kind + " " + event.text;
    }
    // 23 is libcurl's CURLE_WRITE_ERROR, the code a transfer gets when its write callback refuses
    // data.
    EXPECT_EQ("exception 23", cancelledEnd);  // the transfer ended at its first piece
    // The completion's own text is empty because the body came in the pieces.
    EXPECT_EQ("complete ", laterEnd);
    EXPECT_NE(std::string::npos, handler.Text(laterId).find("\"success\":true"));
}

TEST_F(HttpRequestTest, RedirectedPostCarriesBothHeaderBlocksThenTheBody)
{
    Json::Value knobs;
    knobs["signin"]["fault"] = "redirect";
    Simulator().SetKnobs(knobs);
    RecordingRequestHandler handler;
    HttpRequestRecord record = Post(&handler, ApiUrl(kSignInQuery), kTeacher);
    LONGLONG id = 0;
    // The return value is not checked here; a failure would show up as WaitForEnds timing out.
    CHttpClient::GetInstance()->Request(&record, &id);
    ASSERT_TRUE(handler.WaitForEnds(1));
    const std::string text = handler.Text(id);
    const size_t second = text.find("HTTP/1.1 200");
    EXPECT_EQ(0u, text.find("HTTP/1.1 302")) << text;
    ASSERT_NE(std::string::npos, second) << text;
    // The page is looked for only after the second status line, so it must belong to the
    // redirected response.
    EXPECT_NE(std::string::npos, text.find("<!DOCTYPE html>", second)) << text;
}

TEST_F(HttpRequestTest, GetReportsTheContentLengthAndFailuresReportTheCurlCode)
{
    RecordingRequestHandler handler;
    HttpRequestRecord get;
    get.handler = &handler;
    get.method = "GET";
    get.url = FileUrl("download/OmbiMarking-update.xml");
    get.timeout = 10000;
    // The connection to this port is expected to fail, and the exception text is the libcurl code
    // 7.
    HttpRequestRecord refused = Post(&handler, "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/", "x");
    LONGLONG getId = 0, refusedId = 0;
    CHttpClient::GetInstance()->Request(&get, &getId);
    CHttpClient::GetInstance()->Request(&refused, &refusedId);
    ASSERT_TRUE(handler.WaitForEnds(2));

    const std::string body = handler.Text(getId);
    LONGLONG announced = -1;
    std::string failure;
    for (const RequestEvent& event : handler.Events()) {
        // A length event has id 0 and cannot be tied to a request; the last one seen is kept.
        if (event.kind == "length")
            announced = event.number;
        if (event.kind == "exception" && event.id == refusedId)
            failure = event.text;
    }
    EXPECT_NE(std::string::npos, body.find("<OmbiMarking")) << body;
    // The announced length must equal the size of all text the GET's pieces delivered.
    EXPECT_EQ(static_cast<LONGLONG>(body.size()), announced);
    EXPECT_EQ("7", failure);  // could not connect
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Simulator().Reset();
        // Each test gets its own temporary folder, which TearDown removes.
        m_folder = MakeTempFolder(L"http-download");
        m_target = m_folder + L"OmbiMarking_Setup.exe";
    }
    void TearDown() override { RemoveFolder(m_folder); }

    // Runs one download and waits up to the handler's default 30 seconds. Every call checks that
    // the outcome ended and came from another thread, and that no .tmp file is left in the test
    // folder, whatever the result.
    DownloadOutcome Download(const std::string& url, const std::wstring& target, LONGLONG maxBytes = 0)
    {
        RecordingDownloadHandler handler;
        HttpDownloadRecord record;
        record.url = url;
        record.savePath = Utf8(target);
        record.handler = &handler;
        // A maxBytes of 0 means no cap, as the bound cases below show.
        record.maxBytes = maxBytes;
        LONGLONG id = 0;
        CHttpClient::GetInstance()->Download(&record, &id);
        DownloadOutcome outcome = handler.Wait();
        EXPECT_TRUE(outcome.ended) << url;
        EXPECT_NE(GetCurrentThreadId(), outcome.threadId);
        // No temporary file is ever left behind.
        EXPECT_TRUE(FilesContaining(m_folder, L".tmp").empty());
        return outcome;
    }

    DownloadOutcome DownloadSetup() { return Download(FileUrl("download/OmbiMarking_Setup.exe"), m_target); }

    void SetFilesKnob(const char* knob, const Json::Value& value)
    {
        Json::Value knobs;
        knobs["files"][knob] = value;
        Simulator().SetKnobs(knobs);
    }

    std::wstring m_folder;
    std::wstring m_target;
};

// 409600 bytes: an exact multiple of the 4096-byte pieces.
TEST_F(HttpDownloadTest, CompleteFileIsMovedIntoPlaceWithProgress)
{
    // A file already at the target shows that a finished download replaces it.
    WriteFileBytes(m_target, "an older file");
    const DownloadOutcome outcome = DownloadSetup();
    EXPECT_FALSE(outcome.exception) << outcome.text;
    EXPECT_EQ(0, outcome.error);
    EXPECT_EQ(409600u, ReadFileBytes(m_target).size());
    // 409600 / 4096 gives 100 progress calls. Call n reports 4096·(n+1) bytes done, always against
    // the full total of 409600.
    ASSERT_EQ(100u, outcome.progress.size());
    for (size_t index = 0; index < outcome.progress.size(); ++index) {
        EXPECT_EQ(static_cast<LONGLONG>(4096 * (index + 1)), outcome.progress[index].first);
        EXPECT_EQ(409600, outcome.progress[index].second);
    }
}

TEST_F(HttpDownloadTest, UnannouncedOrWrongLengthFails)
{
    struct Case {
        const char* knob;
        Json::Value value;
        LONGLONG reportedTotal;
    };
    // In head_no_length no length is announced, so the reported total is 0. length_mismatch
    // announces 409601 or 409599 while 409600 bytes arrive. cut_body_after stops the body at 10000
    // bytes of an announced 409600. Each case must fail with error -1, not an exception.
    const Case cases[] = {
        {"head_no_length", true, 0},
        {"length_mismatch", 1, 409601},
        {"length_mismatch", -1, 409599},
        {"cut_body_after", 10000, 409600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        // The simulator is reset inside the loop so that one case's knob does not affect the next.
        Simulator().Reset();
        SetFilesKnob(c.knob, c.value);
        const DownloadOutcome outcome = DownloadSetup();
        EXPECT_FALSE(outcome.exception) << outcome.text;
        EXPECT_EQ(-1, outcome.error);
        ASSERT_FALSE(outcome.progress.empty());
        // The last progress total shows which length the client went by.
        EXPECT_EQ(c.reportedTotal, outcome.progress.back().second);
        EXPECT_FALSE(FileExists(m_target));
    }
}

// A body beyond the announced length, or beyond the record's cap when no length is announced, is
// not waited for: the download stops at the first piece past it, as a failure that leaves no file.
TEST_F(HttpDownloadTest, BodyBeyondItsBoundStopsThereAsAFailure)
{
    const std::string plain = FileUrl("download/OmbiMarking_Setup.exe");
    const std::string overTls = "https://localhost:" + std::to_string(TlsPort()) + "/download/OmbiMarking_Setup.exe";
    // The server sends 4096 bytes every 20 ms: past the file's 8192 bytes the extra body would take
    // minutes, the endless one never ends.
    const char* const endless = "{\"endless_body\":true,\"slow_body\":0.02}";
    // At 4096 bytes per 20 ms, 50000000 extra bytes would take about 244 seconds. Finishing within
    // the 10-second limit therefore shows the client stopped early.
    const char* const overLong = "{\"extra_body\":50000000,\"slow_body\":0.02}";
    struct Case {
        const char* name;
        std::string url;
        const char* knobs;
        LONGLONG maxBytes;
        LONGLONG bound;  // no progress beyond it; 0: refused before any body is asked for
    };
    // The bound is the cap when no length is announced, and otherwise the announced 8192, even
    // when a larger cap exists. A cap of 8191, below the announced 8192, refuses before any body
    // is requested.
    const Case cases[] = {
        {"endless, no length announced", plain, endless, 65536, 65536},
        {"longer than announced, no cap", plain, overLong, 0, 8192},
        {"longer than announced, within a larger cap", plain, overLong, 65536, 8192},
        {"announced beyond the cap", plain, "{}", 8191, 0},
        {"endless over TLS", overTls, endless, 65536, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator().Reset();
        Json::Value data;
        data["setup"]["size"] = 8192;
        // Shrinks the served setup file to 8192 bytes, so that the announced length is small next
        // to the caps.
        Simulator().Control("POST", "/data", data);
        Json::Value knobs;
        knobs["files"] = ParseJson(c.knobs);
        Simulator().SetKnobs(knobs);

        const DWORD start = GetTickCount();
        const DownloadOutcome outcome = Download(c.url, m_target, c.maxBytes);
        EXPECT_LT(GetTickCount() - start, 10000u * TimeScale());
        EXPECT_FALSE(outcome.exception) << outcome.text;
        EXPECT_EQ(-1, outcome.error);
        EXPECT_FALSE(FileExists(m_target));
        if (c.bound == 0) {
            EXPECT_TRUE(outcome.progress.empty());
            // Every request the simulator recorded must be a HEAD, so the client learned the size
            // and stopped before any GET.
            for (const Json::Value& entry : Simulator().Record()["downloads"])
                EXPECT_EQ("HEAD", entry["method"].asString()) << "the body was asked for";
            continue;
        }
        ASSERT_FALSE(outcome.progress.empty());
        // Pieces are of 4096 bytes at most: the last one written is within a piece of the bound.
        EXPECT_LE(outcome.progress.back().first, c.bound);
        // For example, with bound 8192 the last done must lie in 4097..8192, and with 65536 in
        // 61441..65536.
        EXPECT_GT(outcome.progress.back().first, c.bound - 4096);
    }
}

TEST_F(HttpDownloadTest, EmptyFileIsAFailure)
{
    Json::Value data;
    // A zero-byte file counts as a failure with error -1 and leaves no target.
    data["setup"]["size"] = 0;
    Simulator().Control("POST", "/data", data);
    const DownloadOutcome outcome = DownloadSetup();
    EXPECT_EQ(-1, outcome.error);
    EXPECT_FALSE(FileExists(m_target));
}

TEST_F(HttpDownloadTest, ServerErrorsEndInAnException)
{
    // An HTTP 404 goes through OnException, unlike the length failures, and the exception carries
    // the URL and target path as given.
    SetFilesKnob("status", 404);
    DownloadOutcome outcome = DownloadSetup();
    EXPECT_TRUE(outcome.exception);
    EXPECT_EQ(Wide(FileUrl("download/OmbiMarking_Setup.exe")), outcome.url);
    EXPECT_EQ(m_target, outcome.savePath);
    EXPECT_FALSE(FileExists(m_target));

}

TEST_F(HttpDownloadTest, TargetThatCannotBeReplacedIsAFailure)
{
    WriteFileBytes(m_target, "in use");
    // Share mode 0 opens the file exclusively, so the client cannot replace it while the handle is
    // open.
    HANDLE held = CreateFileW(m_target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const DownloadOutcome outcome = DownloadSetup();
    // The handle is closed only after the outcome, so the whole download ran against the locked
    // target.
    CloseHandle(held);
    EXPECT_EQ(-1, outcome.error);
    // The old content survives, so the failed move neither removed nor truncated the target.
    EXPECT_EQ("in use", ReadFileBytes(m_target));
}

TEST_F(HttpDownloadTest, TemporaryFileThatCannotBeCreatedIsAFailure)
{
    const DownloadOutcome outcome =
        Download(FileUrl("download/OmbiMarking_Setup.exe"), m_folder + L"missing\\OmbiMarking_Setup.exe");
    EXPECT_FALSE(outcome.exception) << outcome.text;
    EXPECT_EQ(-1, outcome.error);
}

TEST_F(HttpDownloadTest, NonAsciiTargetNames)
{
    // The path reaches the record through Utf8(), so this checks that the client turns the UTF-8
    // save path back into the same wide name.
    const std::wstring target = m_folder + L"王老师的安装程序.exe";
    const DownloadOutcome outcome = Download(FileUrl("download/OmbiMarking_Setup.exe"), target);
    EXPECT_EQ(0, outcome.error) << outcome.text;
    EXPECT_EQ(409600u, ReadFileBytes(target).size());
}

}  // namespace

namespace {

// Reuses the download fixture's folder and checks, and adds only the sign-on page URL on a chosen
// simulator's TLS port.
class HttpsDownloadTest : public HttpDownloadTest {
protected:
    std::string SignOnPage(const char* simulator)
    {
        return "https://localhost:" + std::to_string(TlsPort(simulator)) + "/sso/login.htm";
    }
};

TEST_F(HttpsDownloadTest, VerifiedServerDeliversTheFile)
{
    const DownloadOutcome outcome = Download(SignOnPage("trusted"), m_target);
    EXPECT_FALSE(outcome.exception) << outcome.text;
    EXPECT_EQ(0, outcome.error);
    const std::string page = ReadFileBytes(m_target);
    EXPECT_NE(std::string::npos, page.find("<!DOCTYPE html>"));
    ASSERT_FALSE(outcome.progress.empty());
    // The last total equals the saved page's size, so the whole page arrived.
    EXPECT_EQ(static_cast<LONGLONG>(page.size()), outcome.progress.back().second);
}

TEST_F(HttpsDownloadTest, UnverifiedServersEndInAnException)
{
    for (const char* simulator : {"unknown", "wrongname"}) {
        SCOPED_TRACE(simulator);
        const DownloadOutcome outcome = Download(SignOnPage(simulator), m_target);
        EXPECT_TRUE(outcome.exception);
        // No progress means verification failed before any body was written.
        EXPECT_TRUE(outcome.progress.empty());
        EXPECT_FALSE(FileExists(m_target));
    }
}

}  // namespace
