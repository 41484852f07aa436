/*
 * Signs a user in over HTTP. Login builds a POST from the stored settings and the typed account
 * and password, queues it on the shared HTTP client and returns at once. The client's callbacks
 * feed the answer back: OnResponseComplete hands each piece to OnReceiveData, which gathers pieces
 * in order until the announced total is reached. ParseLoginResponse then skips the header blocks
 * and reads the JSON body into the kept LoginResult. The outcome goes to the callback center as
 * one record, from FireLoginResult for a read answer or from FireFailure otherwise; m_pending
 * covers the time from queuing to that point, and Login refuses to start while it is set.
 */
#include "OmbiLogin.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>

#include <json/reader.h>
#include <json/writer.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"
#include "CallbackCenter.h"
#include "IDLImpl/FaultPoint.h"
#include "IDLImpl/HttpClient/HttpClient.h"
#include "LoginSettings.h"
#include "StringHelper.h"
#include "XLog.h"

namespace {

const wchar_t kSourceFile[] = L"OmbiLogin";
// Codes put in records: 1 for transport failures and in every record FireFailure sends, 3 for an
// answer whose success is not true; kNoTicket and kUnreadableAnswer also hold 1, so a sink cannot
// tell these cases apart by code alone.
const int kTransportFailure = 1;
const int kRefused = 3;
// An accepted answer without a ticket signs nobody in.
const int kNoTicket = 1;
// An accepted answer whose code is missing or cannot be read.
const int kUnreadableAnswer = 1;
// The sign-in answer carries a ticket, a message and the teacher's name, photo and school, with
// the headers of a redirect or two: a few kilobytes. A reply this large is no sign-in answer.
const unsigned kAnswerLimit = 1024 * 1024;

// Each byte outside letters, digits and - . _ ~ becomes %XX in upper-case hex, UTF-8 sequences
// byte by byte: a space gives %20, é (C3 A9) gives %C3%A9; the reserve covers the worst case of
// three characters per byte.
std::string PercentEncode(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0f];
        }
    }
    return encoded;
}

// Only spaces and '\n' are removed; tabs and '\r' stay.
void RemoveBlanksAndLineFeeds(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
}

// Cuts at the first '?', or keeps the whole text when there is none.
std::string WithoutQuery(const std::string& url)
{
    return url.substr(0, url.find('?'));
}

// A text member: absent or null gives "", a string its text; any other type is not an answer
// the platform gives.
std::string TextMember(const Json::Value& object, const char* key)
{
    const Json::Value& member = object[key];
    if (member.isNull())
        return std::string();
    if (!member.isString())
        throw std::runtime_error(std::string("member is not text: ") + key);
    return member.asString();
}

// The type is checked first, so a number or string is never indexed like an object.
bool IsPresent(const Json::Value& object, const char* key)
{
    return object.isObject() && object.isMember(key) && !object[key].isNull();
}

HRESULT SetText(IDataStruct* record, const wchar_t* key, const std::string& utf8)
{
    CComBSTR text;
    // Attach takes the converted string without copying it; a null conversion is reported as out
    // of memory and nothing is set.
    text.Attach(Utf8ToBstr(utf8.c_str()));
    return text ? record->SetString(key, text) : E_OUTOFMEMORY;
}

CComPtr<IDataStruct> NewRecord()
{
    CComPtr<IDataStruct> record;
    // On failure the pointer is emptied, so callers test the returned record for null.
    if (FAILED(QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&record))))
        record.Release();
    return record;
}

}  // namespace

std::string COmbiLogin::BuildLoginUrl(const std::string& apiBase, const std::string& appTicket)
{
    // No separator is added between apiBase and "w", so apiBase must end with its own; appTicket
    // goes in without percent-encoding.
    std::string url = apiBase + "w" + "/" + "invoke.htm" + "?" + "ticket=" + appTicket +
                      "&device=c&_s=cas&_d=hd|c&_m=doHdLogin";
    RemoveBlanksAndLineFeeds(url);
    return url;
}

std::string COmbiLogin::BuildLoginBody(const std::string& account, const std::string& password)
{
    Json::Value fields(Json::objectValue);
    fields["loginName"] = account;
    fields["password"] = password;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    // emitUTF8 keeps non-ASCII text as raw UTF-8 bytes rather than escapes, and PercentEncode then
    // encodes each byte: loginName "a b" and password "x" give
    // data=%7B%22loginName%22%3A%22a%20b%22%2C%22password%22%3A%22x%22%7D.
    compact["emitUTF8"] = true;
    return "data=" + PercentEncode(Json::writeString(compact, fields));
}

bool COmbiLogin::Login(const std::string& account, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A sign-in already accepted or still waiting for its answer is never replaced; m_result keeps
    // the accepted one.
    if (m_result.loggedIn || m_pending)
        return false;
    m_result.account = account;
    m_result.password = password;
    BuildLoginRequest();
    // Only the part before the query is logged, which keeps the ticket out of the log.
    XLog(64, L"start login url:%hs", WithoutQuery(m_request.url).c_str());
    CHttpClient* client = CHttpClient::GetInstance();
    if (!client)
        return false;
    // Set before queuing because the answer can report, and clear the flag, before Request
    // returns; set afterwards, it would stay set and refuse every later Login.
    m_pending = true;
    LONGLONG id = 0;
    try {
        FaultPoint("login.request");
        if (FAILED(client->Request(&m_request, &id))) {
            m_pending = false;
            return false;
        }
    } catch (...) {
        // Nothing was queued: no answer will come to end this sign-in.
        m_pending = false;
        throw;
    }
    return true;
}

void COmbiLogin::BuildLoginRequest()
{
    // Settings are read on every attempt, so a changed base address or timeout takes effect at the
    // next Login.
    const LoginSettings settings = LoginSettings::Read();
    m_request.handler = this;
    m_request.method = "POST";
    m_request.url = BuildLoginUrl(settings.apiBase, settings.appTicket);
    m_request.body = BuildLoginBody(m_result.account, m_result.password);
    m_request.timeout = settings.timeoutMs;
    m_request.connectTimeout = settings.connectTimeoutMs;
    m_request.replyLimit = kAnswerLimit;
    // Drops what an earlier attempt gathered, so the new answer's first piece is accepted at
    // offset 0.
    m_answer.clear();
    m_gathered = 0;
    m_statusLine.clear();
    m_answerRead = false;
}

void COmbiLogin::OnException(LONGLONG, const std::string& text)
{
    XLog(64, L"OnException:%hs", text.c_str());
    // m_result takes the same code and text that the failure record carries.
    m_result.errorCode = kTransportFailure;
    m_result.message = text;
    FireFailure(text);
}

void COmbiLogin::OnResponseComplete(LONGLONG, int total, const std::string& data)
{
    // A total of 0 means the transfer has not ended: the piece is gathered and nothing is reported
    // yet.
    if (total == 0) {
        // A failure here ends the transfer, which then reports through OnException.
        OnReceiveData(data, total, m_gathered);
        return;
    }
    // The sign-in ends here whatever happens: a failure of its own still reports.
    try {
        OnReceiveData(data, total, m_gathered);
        if (m_answerRead) {
            FireLoginResult();
            return;
        }
        // The transfer ended without a readable answer, so the latest status line, such as
        // "HTTP/1.1 500 Internal Server Error", becomes the message.
        m_result.errorCode = kTransportFailure;
        m_result.message = m_statusLine;
    } catch (...) {
        XLog(64, L"sign-in answer not readable");
        m_result.errorCode = kTransportFailure;
        m_result.message.clear();
    }
    // The record's code is kTransportFailure whatever m_result.errorCode holds.
    FireFailure(m_result.message);
}

bool COmbiLogin::OnReceiveData(const std::string& piece, int total, int received)
{
    // Any check that fails leaves the gathered pieces untouched and returns false.
    if (total < 0) {
        OMBI_ASSERT_OUT(kSourceFile, L"total >= 0", L"negative total");
        return false;
    }
    if (total == 0 && piece.empty()) {
        OMBI_ASSERT_OUT(kSourceFile, L"!piece.empty()", L"empty piece");
        return false;
    }
    if (received < 0) {
        OMBI_ASSERT_OUT(kSourceFile, L"received >= 0", L"negative count");
        return false;
    }
    if (received == 0 && m_gathered != 0) {
        OMBI_ASSERT_OUT(kSourceFile, L"received != 0", L"piece out of order");
        return false;
    }
    // received is the offset this piece starts at: a total of 300 sent as 200 and 100 bytes
    // arrives with received 0 then 200, and a call with received 100 would be refused.
    if (received != m_gathered) {
        OMBI_ASSERT_OUT(kSourceFile, L"received == m_gathered", L"piece out of order");
        return false;
    }
    m_answer += piece;
    m_gathered += static_cast<int>(piece.size());
    // Once the announced total is reached the answer is parsed and the buffer emptied.
    if (total != 0 && m_gathered >= total) {
        m_answerRead = ParseLoginResponse();
        m_answer.clear();
        m_gathered = 0;
    }
    return true;
}

bool COmbiLogin::ParseLoginResponse()
{
    // Header blocks come first, one per response when a redirect was followed.
    size_t position = 0;
    // For a 302 block followed by a 200 block the loop runs twice, keeps the 200 status line and
    // leaves position at the body; a position at the very end compares unequal and ends the loop.
    while (m_answer.compare(position, 5, "HTTP/") == 0) {
        const size_t lineEnd = m_answer.find("\r\n", position);
        m_statusLine = m_answer.substr(position, lineEnd == std::string::npos ? std::string::npos : lineEnd - position);
        const size_t blockEnd = m_answer.find("\r\n\r\n", position);
        if (blockEnd == std::string::npos) {
            // A header block that never ends leaves no body to read.
            OMBI_ASSERT_OUT(kSourceFile, L"\\r\\n\\r\\n", L"sign-in answer ends inside its headers");
            return false;
        }
        position = blockEnd + 4;
    }

    // The JSON is in the body: a header may hold a "{" of its own.
    const size_t first = m_answer.find('{', position);
    // rfind searches the whole answer, so the object runs from the body's first '{' to the last
    // '}'.
    const size_t last = m_answer.rfind('}');
    if (first == std::string::npos || last == std::string::npos || last < first) {
        OMBI_ASSERT_OUT(kSourceFile, L"{ }", L"sign-in answer holds no JSON object");
        return false;
    }
    try {
        const std::string json = m_answer.substr(first, last - first + 1);
        Json::Value answer;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(json.data(), json.data() + json.size(), &answer, &errors) || !answer.isObject()) {
            XLog(64, L"sign-in answer is not JSON");
            return false;
        }
        const Json::Value& success = answer["success"];
        // Only a JSON true accepts; a "true" string, false or a missing member goes to
        // ParseFailure.
        if (success.isBool() && success.asBool()) {
            // ParseSuccess writes member by member; the copy puts m_result back when a member
            // proves unreadable, so a half-read answer never mixes with the earlier result.
            LoginResult before = m_result;
            try {
                ParseSuccess(answer);
            } catch (...) {
                m_result = before;
                throw;
            }
            // An answer with success true but a code other than 200, or without a ticket, is
            // reported with its code but does not sign in.
            m_result.loggedIn = m_result.errorCode == 0;
        } else {
            ParseFailure(answer);
        }
        // True means the answer was read, whether it accepts or refuses.
        return true;
    } catch (const std::exception& error) {
        XLog(64, L"sign-in answer not readable: %hs", error.what());
        return false;
    }
}

void COmbiLogin::ParseSuccess(const Json::Value& answer)
{
    m_result.ticket = TextMember(answer, "ticket");
    m_result.message = TextMember(answer, "message");
    // Only a code of exactly 200 accepts; a missing, unreadable or out-of-range code is no sign-in.
    const LONGLONG code = StringToInt64(TextMember(answer, "code").c_str());
    if (code == 200)
        m_result.errorCode = 0;
    else if (code > 0 && code <= INT_MAX)
        m_result.errorCode = static_cast<int>(code);
    else
        m_result.errorCode = kUnreadableAnswer;
    // Without a ticket nothing can be uploaded or asked of the platform: not signed in.
    if (m_result.errorCode == 0 && m_result.ticket.empty())
        m_result.errorCode = kNoTicket;
    // Each user member is read only when present; absent ones keep the values from an earlier
    // answer.
    if (IsPresent(answer, "datas") && IsPresent(answer["datas"], "user")) {
        const Json::Value& user = answer["datas"]["user"];
        if (IsPresent(user, "id"))
            m_result.userId = user["id"].asInt64();
        if (user.isMember("userName"))
            m_result.userName = TextMember(user, "userName");
        if (user.isMember("photo"))
            m_result.photo = TextMember(user, "photo");
        if (IsPresent(user, "currentSchool") && IsPresent(user["currentSchool"], "id"))
            m_result.schoolId = user["currentSchool"]["id"].asInt();
    }
}

void COmbiLogin::ParseFailure(const Json::Value& answer)
{
    // A refusal drops any ticket kept from before, so the record never carries an old one.
    m_result.ticket.clear();
    m_result.message = TextMember(answer, "message");
    m_result.errorCode = kRefused;
    m_result.loggedIn = false;
}

void COmbiLogin::FireLoginResult()
{
    // Without a record nothing is announced: m_pending is cleared so a later Login can run, but no
    // sink hears of this sign-in.
    CComPtr<IDataStruct> record = NewRecord();
    if (!record) {
        m_pending = false;
        OMBI_ASSERT_OUT(kSourceFile, L"record", L"cannot create the sign-in record");
        return;
    }
    record->SetInt(L"errorCode", m_result.errorCode);
    SetText(record, L"message", m_result.message);
    SetText(record, L"ticket", m_result.ticket);
    SetText(record, L"account", m_result.account);
    SetText(record, L"password", m_result.password);
    SetText(record, L"photo", m_result.photo);
    record->SetInt64(L"id", m_result.userId);
    record->SetInt(L"schoolId", m_result.schoolId);
    SetText(record, L"name", m_result.userName);
    // The sign-in is over before its result is announced: the sink may try again at once.
    m_pending = false;
    CallbackCenter::GetInstance()->FireLogin(record);
}

void COmbiLogin::FireFailure(const std::string& message)
{
    CComPtr<IDataStruct> record = NewRecord();
    if (!record) {
        m_pending = false;
        OMBI_ASSERT_OUT(kSourceFile, L"record", L"cannot create the sign-in record");
        return;
    }
    // Only the code and message are set; the record has none of the user's details.
    record->SetInt(L"errorCode", kTransportFailure);
    SetText(record, L"message", message);
    m_pending = false;
    CallbackCenter::GetInstance()->FireLogin(record);
}
