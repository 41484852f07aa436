// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "CurlTransfer.h"

#include <curl/curl.h>

namespace Cobrel {

namespace {

// Written only inside InitializeOnce; InitOnceExecuteOnce completes before any caller reads it.
bool g_curlReady = false;

BOOL CALLBACK InitializeOnce(PINIT_ONCE, PVOID, PVOID*)
{
    // Never cleaned up: the library stays loaded for the rest of the process.
    g_curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    // Returns TRUE even when curl_global_init fails, so the once is marked done, failure is
    // reported through g_curlReady, and later calls do not retry.
    return TRUE;
}

// Ids are raised atomically from 0, so the first id is 1.
volatile LONGLONG g_lastTransferId = 0;

bool StartsWithHttps(const std::string& url)
{
    return url.size() >= 8 && _strnicmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

bool InitializeCurl()
{
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    return InitOnceExecuteOnce(&once, InitializeOnce, nullptr, nullptr) && g_curlReady;
}

// InterlockedIncrement64 returns the new value, so concurrent callers get distinct ids.
LONGLONG NextTransferId() { return InterlockedIncrement64(&g_lastTransferId); }

// m_cancelled is held by reference, so the flag must outlive the transfer.
CurlTransfer::CurlTransfer(const std::string& url, long connectTimeoutSeconds, long totalTimeoutSeconds,
                           const std::atomic<bool>& cancelled)
    : m_curl(curl_easy_init()), m_url(url), m_cancelled(cancelled)
{
    CURL* curl = static_cast<CURL*>(m_curl);
    // With a null handle every setter does nothing, and Perform returns CURLE_FAILED_INIT.
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Seconds become milliseconds: 30 becomes 30000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutSeconds * 1000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutSeconds * 1000L);
    // Progress callbacks are off by default; turning them on lets OnProgress check for
    // cancellation even while no body data arrives.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
}

CurlTransfer::~CurlTransfer()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
}

void CurlTransfer::SetFormBody(const std::string& body)
{
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        return;
    // CURLOPT_POSTFIELDS does not copy the data, so m_body keeps the bytes alive until Perform
    // ends.
    m_body = body;
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    // The whole body goes at once, without waiting for a "100 Continue".
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    // Kept so the destructor can free the list, which libcurl uses without copying.
    m_headers = headers;
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

void CurlTransfer::SetDownload()
{
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // A download that starts on https may only be redirected to https.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithHttps(m_url) ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
}

void CurlTransfer::SetMaxBodySize(long long bytes)
{
    CURL* curl = static_cast<CURL*>(m_curl);
    if (curl)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes));
}

TransferOutcome CurlTransfer::Perform(const BodyReceiver& receiver)
{
    TransferOutcome outcome;
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        outcome.error = CURLE_FAILED_INIT;
        return outcome;
    }
    m_receiver = &receiver;
    outcome.error = curl_easy_perform(curl);
    m_receiver = nullptr;
    // The status and length are read even after a failure; the status stays 0 when no answer
    // arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        outcome.contentLength = length;
    return outcome;
}

size_t CurlTransfer::OnBody(char* data, size_t size, size_t count, void* self)
{
    CurlTransfer& transfer = *static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    // Checked before each piece of the body, so cancellation stops the transfer at the next write.
    if (transfer.m_cancelled)
        return 0;  // libcurl ends the transfer with a write error
    // Nothing may be thrown through libcurl's frames: a receiver that fails ends the transfer.
    try {
        if (!(*transfer.m_receiver)(data, length))
            return 0;
    } catch (...) {
        return 0;
    }
    return length;
}

int CurlTransfer::OnProgress(void* self, long long, long long, long long, long long)
{
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<CurlTransfer*>(self)->m_cancelled ? 1 : 0;
}

}  // namespace Cobrel
