// The sign-in answer as the request worker hands it over: header blocks (redirects, 100
// Continue, a captive portal's page, braces inside headers) followed by the platform's JSON,
// damaged and cut into pieces. Every answer gives exactly one OnLogin record, nothing throws out
// of the requester; answers taken as a sign-in (error code 0) without a body whose JSON says
// success true with code 200 are counted.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include <json/json.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "CallbackCenter.h"
#include "IDLImpl/OmbiClientImpl/OmbiLogin.h"
#include "Mutator.h"
#include "RecordingSink.h"

namespace {

// Collects every result OnLogin hands over, so each case can check how many arrived. The lock lets
// OnLogin and Take run on different threads.
class LoginRecords : public RecordingSink {
public:
    LoginRecords() : RecordingSink(L"login", std::make_shared<Journal>()) {}

    HRESULT STDMETHODCALLTYPE OnLogin(IDataStruct* result) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Holds a reference to each result so it outlives the call. A null result is still stored
        // and counted as a record.
        m_records.push_back(CComPtr<IDataStruct>(result));
        return S_OK;
    }

    std::vector<CComPtr<IDataStruct>> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<CComPtr<IDataStruct>> records;
        // Swapping hands over the records and leaves the list empty, so the next case starts from
        // zero.
        records.swap(m_records);
        return records;
    }

private:
    std::mutex m_lock;
    std::vector<CComPtr<IDataStruct>> m_records;
};

// Header blocks put before each body. The 100 Continue and the 302 entries hold two blocks each,
// and the X-Trace entry carries an object inside a header. The empty entry gives an answer that
// starts with the body.
const std::vector<std::string> kHeaders = {
    "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\nSet-Cookie: SID=a1; Path=/; HttpOnly\r\n\r\n",
    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n",
    "HTTP/1.1 302 Found\r\nLocation: https://platform.invalid/api/w/invoke.htm\r\nContent-Length: 0\r\n\r\n"
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n",
    "HTTP/1.1 200 OK\r\nX-Trace: {\"success\":true,\"code\":\"200\",\"ticket\":\"header\"}\r\n\r\n",
    "HTTP/1.0 502 Bad Gateway\r\nContent-Type: text/html\r\n\r\n",
    "HTTP/1.1 200 OK\r\n\r\n",
    "",
};

// Only the first and the fourth body say success true with code "200". The others are a failure, a
// different code, a page whose script holds braces, and a null message.
const std::vector<std::string> kBodies = {
    R"({"success":true,"code":"200","ticket":"T-1","message":"ok","datas":{"user":{"id":7,"userName":"王老师","photo":"p.png","currentSchool":{"id":3}}}})",
    R"({"success":false,"code":"401","message":"密码错误"})",
    R"({"success":true,"code":"201","ticket":"T-2","message":"account locked"})",
    R"({"success":true,"code":"200","ticket":"T-3","message":"ok"})",
    "<html><head><title>Sign in to the hotel network</title><script>var cfg={success:true,code:200};</script></head></html>",
    R"({"success":false,"message":null})",
};

// What a body says, read by the rule of the sign-in: its text from the first "{" to the last "}",
// read as far as it forms an object.
bool SaysSignedIn(const std::string& answer)
{
    // The body follows the last of the header blocks.
    size_t position = 0;
    // Steps past each block that begins with "HTTP/" up to its blank line. With the 100 Continue
    // headers, position passes the first block, lands on the second "HTTP/", then passes that one
    // too. A block without a blank line means there is no body.
    while (answer.compare(position, 5, "HTTP/") == 0) {
        const size_t end = answer.find("\r\n\r\n", position);
        if (end == std::string::npos)
            return false;
        position = end + 4;
    }
    const std::string body = answer.substr(position);
    // Takes the outermost braces of the body. For the page with a script, that is the cfg object
    // of the script rather than JSON from the platform.
    const size_t first = body.find('{');
    const size_t last = body.rfind('}');
    if (first == std::string::npos || last == std::string::npos || last < first)
        return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    const std::string json = body.substr(first, last - first + 1);
    try {
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isObject())
            return false;
        // Only a boolean true and a string code count, so "code":200 as a number is refused.
        if (!root["success"].isBool() || !root["success"].asBool() || !root["code"].isString())
            return false;
        // The code is read as a C library integer: digits after an optional sign, the rest ignored.
        const std::string code = root["code"].asString();
        // Leading zeros are skipped, then "200" must follow with no further digit. "0200" and
        // "200abc" pass. "2001", "-200", " 200" and "000" do not.
        size_t digits = 0;
        while (digits < code.size() && code[digits] == '0')
            ++digits;
        return code.compare(digits, 3, "200") == 0 && (code.size() == digits + 3 || !isdigit(static_cast<unsigned char>(code[digits + 3])));
    } catch (const std::exception&) {
        return false;
    }
}

// Tells whether any header block holds a brace, so a sign-in read from an object in a header is
// counted apart. A block cut before its blank line is searched to the end of the answer.
bool HeadersHoldBraces(const std::string& answer)
{
    size_t position = 0;
    while (answer.compare(position, 5, "HTTP/") == 0) {
        const size_t end = answer.find("\r\n\r\n", position);
        if (end == std::string::npos)
            return answer.find('{', position) != std::string::npos;
        if (answer.substr(position, end - position).find('{') != std::string::npos)
            return true;
        position = end + 4;
    }
    return false;
}

// Builds one answer from a random header block and body, then damages it in the way Below(5)
// picks. The default case leaves the pair as it is.
std::string DamageAnswer(Mutator& mutator)
{
    const std::string& headers = mutator.Pick(kHeaders);
    std::string body = mutator.Pick(kBodies);
    switch (mutator.Below(5)) {
    case 0: {
        // A member of another type or beyond its range.
        const std::string key = mutator.Pick<std::string>({"\"success\":", "\"code\":", "\"id\":", "\"ticket\":", "\"datas\":",
                                                           "\"user\":", "\"currentSchool\":", "\"message\":", "\"userName\":"});
        const size_t at = body.find(key);
        if (at != std::string::npos) {
            // Finds where the old value ends. An object value runs to the first '}' after it, so
            // for "datas" in the first body the cut stops inside currentSchool and two stray
            // closing braces remain. Any other value runs to the next ',' or '}'.
            size_t end = at + key.size();
            if (body[end] == '{') {
                end = body.find('}', end);
                end = end == std::string::npos ? body.size() : end + 1;
            } else {
                while (end < body.size() && body[end] != ',' && body[end] != '}')
                    ++end;
            }
            // Replacements include numbers past the 32- and 64-bit ranges, code strings with
            // padding, signs or trailing letters, other types, and a string of 1000 to 200000
            // characters.
            const std::string value = mutator.Pick<std::string>(
                {"200", "\"200\"", "\"4294967496\"", "\"-200\"", "\"0200\"", "\"200abc\"", "\" 200\"", "true", "\"true\"", "1",
                 "null", "[]", "{}", "9223372036854775808", "4294967296", "1e400", "-1.5", "\"\\u0000\"",
                 "\"" + std::string(mutator.Between(1000, 200000), 'q') + "\"", "{\"user\":null}",
                 "{\"id\":{\"id\":1}}"});
            // Keeps the key and puts the new value where the old one was. A key not found in the
            // body leaves the body unchanged.
            body = body.substr(0, at + key.size()) + value + body.substr(end);
        }
        return headers + body;
    }
    case 1:
        // Damages the body alone, so the header blocks stay whole.
        return headers + mutator.Damage(body);
    case 2:
        // Damages across the boundary, so the header blocks themselves may be cut or changed.
        return mutator.Damage(headers + body);
    case 3:
        // Braces in the headers as well.
        return "HTTP/1.1 200 OK\r\nX-A: " + mutator.Pick<std::string>({"{", "}", "{}", "}{", "{\"success\":true}"}) +
               "\r\n\r\n" + body;
    default:
        return headers + body;
    }
}

// Feeds each answer to a fresh COmbiLogin in random pieces, then checks the one record it reports
// against what the body itself says.
TEST(LoginAnswerFuzz, EveryAnswerGivesOneRecordAndOnlyRealAcceptancesSignIn)
{
    // Each failing case prints this seed along with its index.
    const unsigned seed = FuzzSeed(20261215);
    Mutator mutator(seed);
    LoginRecords sink;
    // The sink must be registered before any answer is fed, since OnLogin records reach the test
    // only through it. It is removed after the last case.
    ASSERT_EQ(S_OK, CallbackCenter::GetInstance()->RegisterCallback(&sink));
    FuzzTally tally{"sign-in answer"};
    int missing = 0, fromHeaders = 0;
    const DWORD start = GetTickCount();
    for (int index = 0, count = FuzzCount(1500); index < count; ++index) {
        const std::string answer = DamageAnswer(mutator);
        // A transfer always brings at least a status line.
        if (answer.empty())
            continue;
        ++tally.cases;
        const DWORD began = GetTickCount();
        COmbiLogin login;
        try {
            // Pieces as the transfer brings them, then its end with the byte count.
            size_t sent = 0;
            while (sent < answer.size()) {
                // Piece sizes from 1 to 4096 split the answer at random points, even inside a
                // status line or a multibyte character.
                const size_t piece = std::min(answer.size() - sent, mutator.Between(1, 4096));
                // Data pieces pass 0 as the second argument. The closing call passes the total
                // length and no data.
                login.OnResponseComplete(1, 0, answer.substr(sent, piece));
                sent += piece;
            }
            login.OnResponseComplete(1, static_cast<int>(answer.size()), std::string());
        } catch (...) {
            ++tally.exceptions;
        }
        // A case over two seconds counts as slow. The DWORD difference stays right across a
        // tick-count wrap because unsigned arithmetic wraps too.
        if (GetTickCount() - began > 2000)
            ++tally.slow;
        const std::vector<CComPtr<IDataStruct>> records = sink.Take();
        // Zero or several records count as missing. Only the first three are printed, each with
        // the first 200 characters of its answer.
        if (records.size() != 1) {
            ++missing;
            if (missing <= 3)
                printf("  case %d (seed %u): %u records from: %s\n", index, seed, static_cast<unsigned>(records.size()),
                       answer.substr(0, 200).c_str());
            continue;
        }
        // The value stays -1 when the record has no errorCode, so only an explicit 0 counts as a
        // sign-in.
        LONG code = -1;
        records[0]->GetInt(L"errorCode", &code);
        if (code == 0) {
            ++tally.accepted;
            // A sign-in the body does not bear out is counted under fromHeaders when a header
            // holds a brace, otherwise as a wrong success. Both counts must stay at zero.
            if (!SaysSignedIn(answer)) {
                if (HeadersHoldBraces(answer)) {
                    ++fromHeaders;
                } else {
                    ++tally.wrongSuccesses;
                    if (tally.wrongSuccesses <= 5)
                        printf("  case %d (seed %u) signed in from: %s\n", index, seed, answer.substr(0, 200).c_str());
                }
            }
        }
        // The login's own result must agree with the record it sent, for refusals as well as
        // sign-ins.
        EXPECT_EQ(code == 0, login.Result().loggedIn);
    }
    CallbackCenter::GetInstance()->UnregisterCallback(&sink);
    tally.milliseconds = GetTickCount() - start;
    tally.Print();
    printf("  signed in from an object in a header: %d, otherwise without success and code 200: %d\n", fromHeaders,
           tally.wrongSuccesses);
    EXPECT_EQ(0, fromHeaders);
    EXPECT_EQ(0, tally.wrongSuccesses);
    EXPECT_EQ(0, missing) << "answers without exactly one OnLogin";
    EXPECT_EQ(0, tally.exceptions);
    EXPECT_EQ(0, tally.slow);
}

}  // namespace
