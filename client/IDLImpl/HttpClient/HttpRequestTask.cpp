// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "AssertOut.h"
#include "HttpRequestTask.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include <curl/curl.h>

#include <QuarneBase/QuarneBaseApi.h>

#include "TlsPeerCheck.h"
#include "XLog.h"

namespace {

const wchar_t kSourceFile[] = L"HttpRequestTask";

bool StartsWithHttps(const std::string& url)
{
    return url.size() >= 8 && _strnicmp(url.c_str(), "https://", 8) == 0;
}

// Settings every transfer shares: http and https only, never from https down to http, the
// certificate and the host name verified, the peer checked again once connected, and a reply
// that announces more than the limit refused before its body is read.
void SetCommonOptions(CURL* curl, const std::string& url, int timeout, int connectTimeout, unsigned replyLimit)
{
    // Only a reply whose announced length is above the limit is refused here; a reply without one
    // is cut by OnData.
    if (replyLimit > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(replyLimit));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A transfer that starts on https may only be redirected to https; one that starts on http may
    // go to either.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithHttps(url) ? "https" : "http,https");
    // libcurl uses no signals, which keeps its timeouts usable on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (timeout > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    if (connectTimeout > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout));
}

}  // namespace

// The timeout is copied now, so a later change of record->timeout does not count. A null record
// gives 0 here and is reported by run().
CHttpRequestTask::CHttpRequestTask(HttpRequestRecord* record, LONGLONG requestId)
    : m_record(record), m_timeout(record ? record->timeout : 0), m_requestId(requestId)
{
}

// Read by OnData on the worker thread; the transfer ends at its next piece and is reported as code
// 23.
void CHttpRequestTask::abort()
{
    m_aborted = true;
}

void CHttpRequestTask::run()
{
    if (!m_record) {
        OMBI_ASSERT_OUT(kSourceFile, L"m_record", L"request task without a record");
        return;
    }
    // Reset on each run so the flags and count of an earlier run do not carry over.
    m_received = 0;
    m_peerRefused = false;
    m_tooLarge = false;
    // The method must match exactly: "get" or "Post" only asserts and reports nothing to the
    // handler.
    if (m_record->method == "GET")
        RunGet();
    else if (m_record->method == "POST")
        RunPost();
    else
        OMBI_ASSERT_OUT(kSourceFile, L"method", L"request method is neither GET nor POST");
}

void CHttpRequestTask::RunGet()
{
    m_handler = m_record->handler;
    if (!m_handler) {
        OMBI_ASSERT_OUT(kSourceFile, L"handler", L"request without a handler");
        return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        m_handler->OnException(m_requestId, "Get curl init failed");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, m_record->url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpRequestTask::OnData);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CHttpRequestTask::OnHeader);
    // The callbacks get this back as their last argument.
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    SetCommonOptions(curl, m_record->url, m_timeout, m_record->connectTimeout, m_record->replyLimit);
    Perform(curl);
}

void CHttpRequestTask::RunPost()
{
    m_handler = m_record->handler;
    if (!m_handler) {
        OMBI_ASSERT_OUT(kSourceFile, L"handler", L"request without a handler");
        return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        m_handler->OnException(m_requestId, "Post curl init failed");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, m_record->url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_record->body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_record->body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpRequestTask::OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The status line and headers of every answer reach the handler ahead of the body. Nothing
    // is traced: the URL carries a ticket.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    // With CURLOPT_HEADER the headers pass through OnData as body, so they count towards
    // m_received and replyLimit. POST sets no header callback, so OnContentLength is never called
    // for it.
    curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
    // POST follows redirects; GET does not, so a GET gets the redirect answer itself.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    SetCommonOptions(curl, m_record->url, m_timeout, m_record->connectTimeout, m_record->replyLimit);
    Perform(curl);
}

void CHttpRequestTask::Perform(void* handle)
{
    CURL* curl = static_cast<CURL*>(handle);
    // libcurl calls OnConnected once the connection is up and before the request is sent, so a
    // refused peer receives nothing.
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &CHttpRequestTask::OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    // OnConnected reads the handle from here; it is cleared before the handle is freed.
    m_curl = curl;
    CURLcode result = curl_easy_perform(curl);
    // libcurl would report these two ends with its own callback codes; the flags turn them into 60
    // and 63 for the handler.
    if (m_peerRefused)
        result = CURLE_PEER_FAILED_VERIFICATION;
    if (m_tooLarge)
        result = CURLE_FILESIZE_EXCEEDED;
    if (result == CURLE_FILESIZE_EXCEEDED)
        XLog(64, L"应答超过%u字节的上限，已停止接收：%hs", m_record->replyLimit,
             m_record->url.substr(0, m_record->url.find('?')).c_str());
    if (result != CURLE_OK)
        m_handler->OnException(m_requestId, std::to_string(static_cast<int>(result)));
    else
        m_handler->OnResponseComplete(m_requestId, static_cast<int>(m_received), std::string());
    m_curl = nullptr;
    curl_easy_cleanup(curl);
}

size_t CHttpRequestTask::OnData(char* data, size_t size, size_t count, void* self)
{
    CHttpRequestTask& task = *static_cast<CHttpRequestTask*>(self);
    if (task.m_aborted)
        return 0;  // libcurl ends the transfer with a write error
    const size_t length = size * count;
    const unsigned limit = task.m_record->replyLimit;
    // Written as a subtraction so it cannot overflow, since m_received never exceeds limit. With
    // limit 1000, 900 received and a piece of 150, 150 > 100 ends the transfer and none of that
    // piece reaches the handler.
    if (limit > 0 && length > limit - task.m_received) {
        task.m_tooLarge = true;
        return 0;
    }
    // Nothing may be thrown through libcurl's frames: a handler that fails ends the transfer.
    try {
        task.m_handler->OnResponseComplete(task.m_requestId, 0, std::string(data, length));
    } catch (...) {
        return 0;
    }
    // Counted only once the handler has taken the piece.
    task.m_received += static_cast<unsigned>(length);
    return length;
}

size_t CHttpRequestTask::OnHeader(char* data, size_t size, size_t count, void* self)
{
    CHttpRequestTask& task = *static_cast<CHttpRequestTask*>(self);
    const size_t length = size * count;
    // Nothing may be thrown through libcurl's frames: a failure here ends the transfer.
    try {
        std::string line(data, length);
        // Lower-cased so the header name matches in any case.
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        static const char kName[] = "content-length:";
        const size_t at = line.find(kName);
        if (at != std::string::npos) {
            const size_t start = at + sizeof(kName) - 1;
            // The value keeps its leading space and '\r': "Content-Length: 1234\r\n" gives "
            // 1234\r", and _atoi64 skips the space and stops at '\r', giving 1234.
            const std::string value = line.substr(start, line.find('\n', start) - start);
            task.m_handler->OnContentLength(_atoi64(value.c_str()));
        }
    } catch (...) {
        return 0;
    }
    return length;
}

int CHttpRequestTask::OnConnected(void* self, char*, char*, int, int)
{
    CHttpRequestTask& task = *static_cast<CHttpRequestTask*>(self);
    // Returning abort makes libcurl end the transfer before the request is sent.
    if (VerifyCurlPeer(task.m_curl))
        return CURL_PREREQFUNC_OK;
    task.m_peerRefused = true;
    return CURL_PREREQFUNC_ABORT;
}
