// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "TlsDownload.h"

#include <curl/curl.h>

#include "TlsPeerCheck.h"

namespace {

// OnData hands libcurl's chunks on in slices of this size: a 10000-byte chunk becomes 4096, 4096
// and 1808.
const size_t kPieceSize = 4096;
// As long as the plain downloads wait for a silent server.
const long kStallSeconds = 60;

// State shared by the callbacks of one handle. refused marks a failed peer check, stopped marks a
// transfer ended by the piece callback, and piece is the callback whose address Perform sets.
struct Transfer {
    CURL* curl = nullptr;
    bool refused = false;
    bool stopped = false;
    const std::function<bool(const char*, size_t)>* piece = nullptr;
};

int OnConnected(void* self, char*, char*, int, int)
{
    Transfer& transfer = *static_cast<Transfer*>(self);
    if (VerifyCurlPeer(transfer.curl))
        return CURL_PREREQFUNC_OK;
    transfer.refused = true;
    return CURL_PREREQFUNC_ABORT;
}

size_t OnData(char* data, size_t size, size_t count, void* self)
{
    Transfer& transfer = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    for (size_t offset = 0; offset < length; offset += kPieceSize) {
        const size_t piece = length - offset < kPieceSize ? length - offset : kPieceSize;
        // A null piece callback, as for the HEAD request, also stops the transfer. Pieces earlier
        // in the same chunk have already been passed on.
        if (!transfer.piece || !(*transfer.piece)(data + offset, piece)) {
            transfer.stopped = true;
            // Returning less than length makes libcurl end with a write error, which Perform does
            // not throw.
            return 0;
        }
    }
    return length;
}

class Easy {
public:
    explicit Easy(const std::string& url)
    {
        m_transfer.curl = curl_easy_init();
        if (!m_transfer.curl)
            throw TlsDownloadError(curl_easy_strerror(CURLE_FAILED_INIT));
        CURL* curl = m_transfer.curl;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // An HTTP status of 400 or above makes the transfer fail.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kStallSeconds);
        // A transfer that stays below 1 byte per second for kStallSeconds is ended as a timeout.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnConnected);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &m_transfer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_transfer);
    }
    ~Easy() { curl_easy_cleanup(m_transfer.curl); }
    // Not copyable, because libcurl keeps the address of m_transfer as its callback data.
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* Handle() const { return m_transfer.curl; }

    void Perform(const std::function<bool(const char*, size_t)>* piece)
    {
        m_transfer.piece = piece;
        CURLcode result = curl_easy_perform(m_transfer.curl);
        // A refused peer is reported as CURLE_PEER_FAILED_VERIFICATION instead of the abort code
        // libcurl gives.
        if (m_transfer.refused)
            result = CURLE_PEER_FAILED_VERIFICATION;
        if (result != CURLE_OK && !m_transfer.stopped)
            throw TlsDownloadError(curl_easy_strerror(result));
    }

private:
    Transfer m_transfer;
};

}  // namespace

LONGLONG TlsAnnouncedLength(const std::string& url)
{
    Easy easy(url);
    curl_easy_setopt(easy.Handle(), CURLOPT_NOBODY, 1L);
    easy.Perform(nullptr);
    curl_off_t length = -1;
    // libcurl reports -1 when the answer had no Content-Length; that and a failing query both give
    // 0.
    if (curl_easy_getinfo(easy.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        return 0;
    return static_cast<LONGLONG>(length);
}

void TlsFetch(const std::string& url, const std::function<bool(const char* data, size_t length)>& piece)
{
    Easy easy(url);
    curl_easy_setopt(easy.Handle(), CURLOPT_HTTPGET, 1L);
    easy.Perform(&piece);
}
