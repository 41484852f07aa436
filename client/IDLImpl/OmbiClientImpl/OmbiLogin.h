// The sign-in request: one HTTPS POST of the account and password to the platform API, whose
// answer becomes one IThinOmbiClientExt::OnLogin record for every registered sink.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include <json/value.h>

#include "IDLImpl/HttpClient/HttpHandlers.h"

class INetBinStreamForOB {
public:
    virtual ~INetBinStreamForOB() = default;
    // One received piece; total is 0 until the transfer's end, received the bytes taken so far.
    virtual bool OnReceiveData(const std::string& piece, int total, int received) = 0;
    virtual int GetReserved() const = 0;
};

// What the answers told so far; kept across attempts. Texts are UTF-8.
struct LoginResult {
    std::string account;
    std::string password;
    std::string userName;
    std::string photo;
    std::string ticket;
    std::string message;
    int errorCode = 0;
    bool loggedIn = false;
    LONGLONG userId = 0;
    int schoolId = 0;
};

class COmbiLogin : public INetBinStreamForOB, public IHttpRequestHandler {
public:
    COmbiLogin() = default;
    ~COmbiLogin() override = default;
    COmbiLogin(const COmbiLogin&) = delete;
    COmbiLogin& operator=(const COmbiLogin&) = delete;

    // Queues the request and returns at once. False, with nothing sent, once a sign-in has been
    // accepted, while an earlier sign-in has not reported yet, or when it cannot be queued.
    bool Login(const std::string& account, const std::string& password);

    // IHttpRequestHandler
    void OnException(LONGLONG requestId, const std::string& text) override;
    void OnResponseComplete(LONGLONG requestId, int total, const std::string& data) override;
    void OnContentLength(LONGLONG) override {}

    // INetBinStreamForOB
    bool OnReceiveData(const std::string& piece, int total, int received) override;
    int GetReserved() const override { return m_reserved; }

    // <base>w/invoke.htm with the sign-in's query; blanks and line feeds removed.
    static std::string BuildLoginUrl(const std::string& apiBase, const std::string& appTicket);
    // data=<compact JSON of loginName and password, percent-encoded>; the values as typed.
    static std::string BuildLoginBody(const std::string& account, const std::string& password);

    const LoginResult& Result() const { return m_result; }

private:
    void BuildLoginRequest();
    // False when the answer holds no readable JSON object.
    bool ParseLoginResponse();
    void ParseSuccess(const Json::Value& answer);
    void ParseFailure(const Json::Value& answer);
    void FireLoginResult();
    void FireFailure(const std::string& message);

    LoginResult m_result;
    HttpRequestRecord m_request;
    std::string m_answer;
    int m_gathered = 0;
    // The status line of the latest response of the answer, for a failure's message.
    std::string m_statusLine;
    bool m_answerRead = false;
    int m_reserved = 0;
    std::atomic<bool> m_pending{false};
    std::mutex m_lock;
};
