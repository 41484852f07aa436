// The sign-in request against the simulator's API over TLS: the request as the platform receives
// it, the OnLogin record of each kind of answer, refused certificates, the log, and LoginOmbi.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "CallbackCenter.h"
#include "ForcedFault.h"
#include "HttpTestSupport.h"
#include "IDLImpl/OmbiClientImpl/OmbiLogin.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "RecordingSink.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// The application ticket that every sign-in query must carry. The request test expects it verbatim
// in the query string, and the log test expects it nowhere in the captured log.
const char kAppTicket[] = "Kp7RtXw2NcLq9ZsHvB4mYjDf8GuAe3TnWo6PiSzQ1hEkMr5UaCxVgJy0";

// Keeps the records passed to OnLogin.
class LoginSink : public RecordingSink {
public:
    LoginSink() : RecordingSink(L"login", std::make_shared<Journal>()) {}

    // Records can arrive on whichever thread the requester answers from. Each is appended under
    // the same lock that Next waits on, and notify_all wakes a waiting Next.
    HRESULT STDMETHODCALLTYPE OnLogin(IDataStruct* result) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.push_back(CComPtr<IDataStruct>(result));
        m_changed.notify_all();
        return S_OK;
    }

    // The next record, or null after the time-out.
    CComPtr<IDataStruct> Next(DWORD milliseconds = 30000)
    {
        // The predicate is checked before any waiting, so a record that arrived before Next was
        // called is returned at once. wait_for returns false only when the time-out passes with no
        // untaken record, and Next then returns a null pointer.
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_taken < m_records.size(); }))
            return CComPtr<IDataStruct>();
        return m_records[m_taken++];
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<CComPtr<IDataStruct>> m_records;
    // Index of the next record to hand out. It only grows, so each record is returned exactly
    // once, in arrival order.
    size_t m_taken = 0;
};

// Gives the field names in the record's own order. Tests use it to check the full order of an
// accepted record, and to check that a failure carries only errorCode and message. A null name
// becomes an empty string rather than being passed to the wstring constructor.
std::vector<std::wstring> Keys(IDataStruct* record)
{
    std::vector<std::wstring> keys;
    ULONG count = 0;
    record->GetCount(&count);
    for (ULONG index = 0; index < count; ++index) {
        CComBSTR key;
        record->GetName(index, &key);
        keys.push_back(key ? static_cast<const wchar_t*>(key) : L"");
    }
    return keys;
}

LONG IntOf(IDataStruct* record, const wchar_t* key)
{
    // -99 is what the caller sees when GetInt fails; the EXPECT beside it names the missing key.
    LONG value = -99;
    EXPECT_EQ(S_OK, record->GetInt(key, &value)) << Utf8(key);
    return value;
}

std::wstring TextOf(IDataStruct* record, const wchar_t* key)
{
    CComBSTR text;
    EXPECT_EQ(S_OK, record->GetString(key, &text)) << Utf8(key);
    // Uses the BSTR's own length, so the whole text is kept. A null BSTR reads as an empty string,
    // which is how an empty ticket shows up.
    return text ? std::wstring(text, text.Length()) : std::wstring();
}

std::string ApiBase(const char* simulator = "trusted")
{
    return "https://localhost:" + std::to_string(TlsPort(simulator)) + "/api/";
}

void PointAt(const char* simulator = "trusted", const std::string& extra = std::string())
{
    // Writes the [ombi] section that the requester reads. extra must end with "\r\n" so that it
    // forms whole lines of the same section, e.g. "login_timeout=2\r\n" in the stall test.
    WriteSettings("[ombi]\r\napi_base=" + ApiBase(simulator) + "\r\nlogin_connect_timeout=10\r\n" + extra);
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the simulator first means LastSignIn and the signins counts see only this
        // test's requests. The settings are then rewritten to the trusted simulator, since some
        // tests point elsewhere.
        Simulator().Reset();
        PointAt();
        // Without this registration no OnLogin reaches m_sink, and every Next would wait out its
        // time-out.
        ASSERT_EQ(S_OK, CallbackCenter::GetInstance()->RegisterCallback(&m_sink));
    }

    void TearDown() override
    {
        // m_sink dies with the fixture, so it is taken out of the callback centre before that
        // happens.
        CallbackCenter::GetInstance()->UnregisterCallback(&m_sink);
        RemoveSettings();
    }

    void SetSignInFault(const char* fault, int stallSeconds = 0)
    {
        Json::Value knobs;
        knobs["signin"]["fault"] = fault;
        // The stall length is sent only when it is nonzero, so every other fault leaves the key
        // absent.
        if (stallSeconds)
            knobs["signin"]["stall_seconds"] = stallSeconds;
        Simulator().SetKnobs(knobs);
    }

    // Signs in with a new requester and returns its one record.
    CComPtr<IDataStruct> SignIn(const std::string& account = "teacher", const std::string& password = "ombi1880")
    {
        // A fresh requester on each call means a sign-in accepted by an earlier call cannot make
        // this one be refused; reset destroys the previous requester. Login returning true only
        // means the request was started, and the answer arrives later through m_sink. EXPECT
        // rather than ASSERT lets a null record reach the caller's own ASSERT_TRUE.
        m_login.reset(new COmbiLogin);
        EXPECT_TRUE(m_login->Login(account, password));
        CComPtr<IDataStruct> record = m_sink.Next();
        EXPECT_TRUE(record) << "no OnLogin";
        return record;
    }

    Json::Value LastSignIn(const char* simulator = "trusted")
    {
        const Json::Value signins = Simulator(simulator).Record()["signins"];
        // The simulator logs each received sign-in. With none logged, this returns a null Json
        // value, so indexing it yields null members rather than reading past the end.
        return signins.empty() ? Json::Value() : signins[signins.size() - 1];
    }

    LoginSink m_sink;
    std::unique_ptr<COmbiLogin> m_login;
};

TEST_F(LoginTest, AcceptedSignInFillsTheRecordInOrder)
{
    CComPtr<IDataStruct> record = SignIn();
    ASSERT_TRUE(record);
    // An accepted record carries exactly these nine fields in this order, starting with errorCode
    // and message as every failure record does.
    EXPECT_EQ((std::vector<std::wstring>{L"errorCode", L"message", L"ticket", L"account", L"password", L"photo", L"id",
                                         L"schoolId", L"name"}),
              Keys(record));
    const Json::Value request = LastSignIn();
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
    EXPECT_EQ(L"ok", TextOf(record, L"message"));
    // The ticket handed to OnLogin is the one the simulator issued for this request.
    EXPECT_EQ(Wide(request["ticket"].asString()), TextOf(record, L"ticket"));
    EXPECT_FALSE(TextOf(record, L"ticket").empty());
    EXPECT_EQ(L"teacher", TextOf(record, L"account"));
    EXPECT_EQ(L"ombi1880", TextOf(record, L"password"));
    EXPECT_EQ(L"photo/teacher.png", TextOf(record, L"photo"));
    EXPECT_EQ(L"王老师", TextOf(record, L"name"));
    EXPECT_EQ(3, IntOf(record, L"schoolId"));
    ULONG type = 0;
    // id is stored as a 64-bit integer, not as a 32-bit int; the large-id test depends on this.
    record->GetType(L"id", &type);
    EXPECT_EQ(QuarneBase::DataTypeInt64, type);
    LONGLONG id = 0;
    EXPECT_EQ(S_OK, record->GetInt64(L"id", &id));
    EXPECT_EQ(10086, id);

    // The request as the platform received it.
    EXPECT_EQ("/api/w/invoke.htm", request["path"].asString());
    // The query holds only the app ticket and fixed routing parameters. The account and password
    // are not in it, since the string must match exactly; they travel in the form-encoded body.
    EXPECT_EQ(std::string("ticket=") + kAppTicket + "&device=c&_s=cas&_d=hd|c&_m=doHdLogin",
              request["raw_query"].asString());
    EXPECT_EQ("application/x-www-form-urlencoded", request["content_type"].asString());
    EXPECT_EQ("form", request["data_form"].asString());

    // Signed in: a second sign-in is refused and sends nothing.
    const size_t received = Simulator().Record()["signins"].size();
    // Once signed in, the same requester refuses locally. The simulator's count of sign-ins stays
    // unchanged, which shows nothing was sent.
    EXPECT_FALSE(m_login->Login("teacher", "ombi1880"));
    EXPECT_EQ(received, Simulator().Record()["signins"].size());
}

TEST_F(LoginTest, UserIdBeyond32BitsKeepsAllItsBits)
{
    SetSignInFault("large_id");
    CComPtr<IDataStruct> record = SignIn();
    ASSERT_TRUE(record);
    LONGLONG id = 0;
    EXPECT_EQ(S_OK, record->GetInt64(L"id", &id));
    // 10086 + 2^32 = 4294977382. If the id passed through a 32-bit value it would come out as
    // 10086.
    EXPECT_EQ(10086 + (1LL << 32), id);
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
}

TEST_F(LoginTest, RefusalEmptiesTheTicketAndAllowsAnotherTry)
{
    CComPtr<IDataStruct> record = SignIn("teacher", "wrong");
    ASSERT_TRUE(record);
    // A refusal from the server gives errorCode 3 and the server's message, with the ticket left
    // empty.
    EXPECT_EQ(3, IntOf(record, L"errorCode"));
    EXPECT_EQ(L"用户名或密码错误", TextOf(record, L"message"));
    EXPECT_EQ(L"", TextOf(record, L"ticket"));

    // The same requester may try again after a refusal, so a refusal does not leave it in the
    // signed-in state.
    EXPECT_TRUE(m_login->Login("teacher", "ombi1880"));
    record = m_sink.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
}

TEST_F(LoginTest, BraceInAHeaderStillSignsIn)
{
    // The simulator puts a brace inside a response header. The body must still be found and parsed
    // as the answer.
    SetSignInFault("brace_in_header");
    CComPtr<IDataStruct> record = SignIn();
    ASSERT_TRUE(record);
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
    EXPECT_EQ("brace_in_header", LastSignIn()["fault"].asString());
    EXPECT_FALSE(TextOf(record, L"ticket").empty());
}

TEST_F(LoginTest, UnreadableAnswersAreFailedSignIns)
{
    const char* faults[] = {"html_error", "redirect", "numeric_code"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        Simulator().Reset();
        SetSignInFault(fault);
        CComPtr<IDataStruct> record = SignIn();
        ASSERT_TRUE(record);
        // Each of these answers gives a two-field record with errorCode 1, the same shape as any
        // unreadable answer.
        EXPECT_EQ((std::vector<std::wstring>{L"errorCode", L"message"}), Keys(record));
        EXPECT_EQ(1, IntOf(record, L"errorCode"));
        EXPECT_EQ(fault, LastSignIn()["fault"].asString());
        // Not signed in: the teacher may try again.
        Simulator().Reset();
        EXPECT_TRUE(m_login->Login("teacher", "ombi1880"));
        record = m_sink.Next();
        ASSERT_TRUE(record);
        EXPECT_EQ(0, IntOf(record, L"errorCode"));
    }
}

TEST_F(LoginTest, StalledServerEndsWithTheTimeOut)
{
    // The 2-second login_timeout against a 20-second stall: the 15000 ms bound fails if the
    // requester waits out the stall, yet leaves room for a slow machine.
    PointAt("trusted", "login_timeout=2\r\n");
    SetSignInFault("stall", 20);
    const DWORD start = GetTickCount();
    CComPtr<IDataStruct> record = SignIn();
    ASSERT_TRUE(record);
    EXPECT_LT(GetTickCount() - start, 15000u);
    EXPECT_EQ(1, IntOf(record, L"errorCode"));
    // On the time-out path, the message holds the transfer's numeric result code as text.
    EXPECT_EQ(L"28", TextOf(record, L"message"));
}

TEST_F(LoginTest, UntrustedCertificatesAreRefusedBeforeAnythingIsSent)
{
    // These two simulators present certificates that the client refuses. The message carries a
    // numeric code, and the empty signins log proves the refusal happened before any request was
    // sent.
    for (const char* simulator : {"unknown", "wrongname"}) {
        SCOPED_TRACE(simulator);
        Simulator(simulator).Reset();
        PointAt(simulator);
        CComPtr<IDataStruct> record = SignIn();
        ASSERT_TRUE(record);
        EXPECT_EQ(1, IntOf(record, L"errorCode"));
        EXPECT_EQ(L"60", TextOf(record, L"message"));
        EXPECT_EQ(0u, Simulator(simulator).Record()["signins"].size());
    }
}

TEST_F(LoginTest, CredentialsReachTheServerAsTyped)
{
    // The account and password include a space, CJK text and the characters a form encoding must
    // escape (& + % = " \). Posting the account to /data lets the simulator accept them.
    Json::Value account;
    account["loginName"] = u8"王 老师";
    account["password"] = "a b&c+d%20e=f\"g\\h";
    account["id"] = 7;
    account["userName"] = "U";
    account["photo"] = "p.png";
    account["schoolId"] = 3;
    Json::Value data;
    data["accounts"].append(account);
    Simulator().Control("POST", "/data", data);

    CComPtr<IDataStruct> record = SignIn(account["loginName"].asString(), account["password"].asString());
    ASSERT_TRUE(record);
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
    const Json::Value request = LastSignIn();
    // The server must decode exactly what was typed, and the record must echo the original text,
    // not its encoded form.
    EXPECT_EQ(account["loginName"], request["account"]);
    EXPECT_EQ(account["password"], request["password"]);
    EXPECT_EQ(L"a b&c+d%20e=f\"g\\h", TextOf(record, L"password"));
    EXPECT_EQ(L"王 老师", TextOf(record, L"account"));
}

TEST_F(LoginTest, OneSignInAtATime)
{
    COmbiLogin login;
    // The wrong password keeps this first request pending long enough for the second Login to be
    // refused while the first is still running.
    EXPECT_TRUE(login.Login("teacher", "wrong"));
    EXPECT_FALSE(login.Login("teacher", "ombi1880"));
    CComPtr<IDataStruct> record = m_sink.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(3, IntOf(record, L"errorCode"));
    // Only the first request's record (errorCode 3) arrives. A null after 500 ms shows the refused
    // call sent nothing and reported nothing.
    EXPECT_FALSE(m_sink.Next(500));
}

TEST_F(LoginTest, NoSecretReachesTheLog)
{
    CComPtr<ILogController> controller;
    ASSERT_EQ(S_OK, QuarneBase::GetLogController(&controller));
    // The log controller is initialised from debugset.ini in the program folder. The in-memory
    // appender added below keeps up to 1000 lines for inspection.
    CComBSTR folder(ProgramFolder().c_str()), settings((ProgramFolder() + L"debugset.ini").c_str());
    ASSERT_EQ(S_OK, controller->Init(settings, folder));
    CComPtr<ILogAppender> appender;
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender,
                                                   reinterpret_cast<void**>(&appender)));
    CComBSTR name(L"memory"), attributes(L"buf_size=\"1000\"");
    ASSERT_EQ(S_OK, controller->AddAppender(name, appender, attributes));
    CComPtr<IMemoryAppender> memory;
    appender->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&memory));
    ASSERT_TRUE(memory);

    // A failed sign-in followed by an accepted one, each on a fresh requester, so the log holds
    // both paths.
    CComPtr<IDataStruct> failed = SignIn("teacher", "wrong");
    CComPtr<IDataStruct> record = SignIn();
    ASSERT_TRUE(record);
    const std::wstring ticket = TextOf(record, L"ticket");
    ASSERT_FALSE(ticket.empty());

    ULONG count = 0;
    memory->GetCount(&count);
    bool sawStart = false;
    for (ULONG index = 0; index < count; ++index) {
        CComBSTR line;
        memory->GetLine(index, &line);
        const std::wstring text = line ? static_cast<const wchar_t*>(line) : L"";
        // sawStart proves the requester's lines were captured. Without it, the absence checks
        // below would pass on an empty log.
        sawStart = sawStart || text.find(L"start login url:") != std::wstring::npos;
        // Neither the issued ticket, the app ticket nor the accepted password may appear in any
        // captured line.
        EXPECT_EQ(std::wstring::npos, text.find(ticket)) << Utf8(text);
        EXPECT_EQ(std::wstring::npos, text.find(Wide(kAppTicket))) << Utf8(text);
        EXPECT_EQ(std::wstring::npos, text.find(L"ombi1880")) << Utf8(text);
    }
    EXPECT_TRUE(sawStart);
    // Uninit here restores the log state for the tests that follow.
    controller->Uninit();
}

TEST_F(LoginTest, LoginOmbiChecksItsArgumentsAndSignsInOnce)
{
    CComObject<CThinOmbiClientImpl>* created = nullptr;
    ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
    CComPtr<CComObject<CThinOmbiClientImpl>> client(created);

    // LoginOmbi returns E_FAIL for a null account or password. It also fails until SetDataPath has
    // given it a folder.
    EXPECT_EQ(E_FAIL, client->LoginOmbi(nullptr, "ombi1880"));
    EXPECT_EQ(E_FAIL, client->LoginOmbi("teacher", nullptr));
    EXPECT_EQ(E_FAIL, client->LoginOmbi("teacher", "ombi1880"));  // no data path yet
    const std::wstring folder = MakeTempFolder(L"http-login");
    ASSERT_EQ(S_OK, client->SetDataPath(Ansi(folder).c_str()));

    ASSERT_EQ(S_OK, client->LoginOmbi("teacher", "ombi1880"));
    CComPtr<IDataStruct> record = m_sink.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
    // After an accepted sign-in, a further LoginOmbi on the same client is refused.
    EXPECT_EQ(E_FAIL, client->LoginOmbi("teacher", "ombi1880"));
    // The client is shut down before its data folder is removed.
    client->Uninit();
    RemoveFolder(folder);
}

}  // namespace

namespace {

// Answers fed straight to a requester, as the request worker would pass them.
TEST_F(LoginTest, AnAnswerBeyondItsCapFailsWithItsOwnCodeAndTheNextSignInGoes)
{
    // A broken server's answer of 256 MiB, with its length announced and without.
    for (const char* fault : {"huge", "huge_announced"}) {
        // "huge" and "huge_announced" are the two forms of the oversized answer described above:
        // one announces its length, the other does not.
        SCOPED_TRACE(fault);
        Simulator().Reset();
        SetSignInFault(fault);
        CComPtr<IDataStruct> record = SignIn();
        ASSERT_TRUE(record);
        // An oversized answer gives the two-field failure record, with errorCode 1 and a numeric
        // code of its own as the message.
        EXPECT_EQ((std::vector<std::wstring>{L"errorCode", L"message"}), Keys(record));
        EXPECT_EQ(1, IntOf(record, L"errorCode"));
        EXPECT_EQ(L"63", TextOf(record, L"message"));

        // The same requester signs in at once afterwards.
        Simulator().Reset();
        // The same requester must accept a new sign-in at once, so the failed transfer leaves
        // nothing in progress.
        ASSERT_TRUE(m_login->Login("teacher", "ombi1880"));
        CComPtr<IDataStruct> accepted = m_sink.Next();
        ASSERT_TRUE(accepted);
        EXPECT_EQ(0, IntOf(accepted, L"errorCode"));
    }
}

TEST_F(LoginTest, AnExceptionInsideLoginOmbiIsItsFailureAndTheNextSignInGoes)
{
    CComObject<CThinOmbiClientImpl>* created = nullptr;
    ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
    CComPtr<CComObject<CThinOmbiClientImpl>> client(created);
    const std::wstring folder = MakeTempFolder(L"http-login");
    ASSERT_EQ(S_OK, client->SetDataPath(Ansi(folder).c_str()));
    {
        // While this object lives, the step named "login.request" throws. LoginOmbi must turn that
        // into E_FAIL, and Raised confirms the throw really happened.
        const ForcedFault fault("login.request");
        EXPECT_EQ(E_FAIL, client->LoginOmbi("teacher", "ombi1880"));
        EXPECT_TRUE(fault.Raised());
    }
    // The throw came before any request left the client, so the simulator logged no sign-in.
    EXPECT_TRUE(Simulator().Record()["signins"].empty());

    // Once the fault is out of scope, the same client signs in normally, so the exception left no
    // sign-in marked as running.
    ASSERT_EQ(S_OK, client->LoginOmbi("teacher", "ombi1880"));
    CComPtr<IDataStruct> record = m_sink.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(0, IntOf(record, L"errorCode"));
    client->Uninit();
    RemoveFolder(folder);
}

TEST(LoginAnswerTest, AnswersAndTheirRecords)
{
    const char kHeaders[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // One answer body per case, with an optional extra header line. A code other than "200" is
    // passed through as errorCode (e.g. 201). An accepted answer without a ticket, an id given as
    // a string, a 64-bit school id, a truncated body or a body without braces each give errorCode
    // 1. success sent as the string "true" counts as a refusal (errorCode 3). For unreadable
    // bodies the message is the status line.
    const struct {
        const char* header;  // one more header line, or NULL
        const char* answer;
        int errorCode;
        bool loggedIn;
        LONGLONG id;
        const wchar_t* name;
        const wchar_t* message;  // NULL: not checked
    } cases[] = {
        {nullptr, R"({"success":true,"code":"200","ticket":"T","message":"ok"})", 0, true, 0, L"", L"ok"},
        {nullptr, R"({"success":true,"code":"201","ticket":"T","message":"ok","datas":{"user":{"id":7,"userName":"U"}}})",
         201, false, 7, L"U", nullptr},
        // Accepted, but with no ticket to work with.
        {nullptr, R"({"success":true,"code":"200","message":"ok","datas":{"user":{"id":7}}})", 1, false, 7, nullptr, L"ok"},
        {nullptr, R"({"success":true,"code":"200","ticket":"","message":"ok"})", 1, false, 0, nullptr, L"ok"},
        // Braces in the headers are not the answer.
        {"X-Trace: {\"span\":1}\r\n", R"({"success":true,"code":"200","ticket":"T","message":"ok"})", 0, true, 0, L"",
         L"ok"},
        {"Set-Cookie: a={b\r\n", R"({"success":false,"message":"no"})", 3, false, 0, nullptr, L"no"},
        {"X-Note: }\r\n", "<html>no braces</html>", 1, false, 0, nullptr, L"HTTP/1.1 200 OK"},
        {nullptr, R"({"success":true,"code":"200","datas":{"user":{"id":"7"}}})", 1, false, 0, nullptr, L"HTTP/1.1 200 OK"},
        {nullptr, R"({"success":true,"code":"200","datas":{"user":{"id":7,"currentSchool":{"id":4294967296}}}})", 1, false,
         0, nullptr, L"HTTP/1.1 200 OK"},
        {nullptr, R"({"success":"true","message":"x"})", 3, false, 0, nullptr, L"x"},
        {nullptr, R"({"success":true,"code":"200")", 1, false, 0, nullptr, L"HTTP/1.1 200 OK"},
        {nullptr, "<html>no braces</html>", 1, false, 0, nullptr, L"HTTP/1.1 200 OK"},
    };
    // This sink is registered by hand because the test uses no fixture.
    LoginSink sink;
    ASSERT_EQ(S_OK, CallbackCenter::GetInstance()->RegisterCallback(&sink));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header ? c.header : "") + c.answer);
        COmbiLogin login;
        const std::string text = std::string(kHeaders) + (c.header ? c.header : "") + "\r\n" + c.answer;
        // Twenty characters end inside the Content-Type header ("HTTP/1.1 200 OK\r\n" is 17). The
        // requester must therefore join the pieces before it separates headers from body. The last
        // call carries the total length and no text.
        login.OnResponseComplete(1, 0, text.substr(0, 20));
        login.OnResponseComplete(1, 0, text.substr(20));
        login.OnResponseComplete(1, static_cast<int>(text.size()), std::string());
        CComPtr<IDataStruct> record = sink.Next(5000);
        ASSERT_TRUE(record);
        EXPECT_EQ(c.errorCode, IntOf(record, L"errorCode"));
        // loggedIn is true only for the two accepted answers with a non-empty ticket and code
        // "200".
        EXPECT_EQ(c.loggedIn, login.Result().loggedIn);
        if (c.message) {
            EXPECT_EQ(c.message, TextOf(record, L"message"));
        }
        // Records holding only errorCode and message have no id or name to check. In the others,
        // an accepted answer without datas gives id 0 and an empty name.
        if (Keys(record).size() == 2)
            continue;
        LONGLONG id = -1;
        record->GetInt64(L"id", &id);
        EXPECT_EQ(c.id, id);
        if (c.name) {
            EXPECT_EQ(c.name, TextOf(record, L"name"));
        }
    }
    CallbackCenter::GetInstance()->UnregisterCallback(&sink);
}

}  // namespace
