// One libcurl transfer with the settings every transfer of the library shares: http and https
// only, certificates and host names verified, time-outs, and an end as soon as the owning service
// stops.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace Cobrel {

// Prepares libcurl once per process; false when it cannot be used.
bool InitializeCurl();

// A new id for a request or a download: never 0, unique within the process.
LONGLONG NextTransferId();

struct TransferOutcome {
    int error = 0;        // libcurl's code, 0 when the transfer completed
    long httpStatus = 0;  // the final answer's status, 0 when none arrived
    long long contentLength = -1;  // the announced length of the final answer's body, -1 unknown
};

class CurlTransfer {
public:
    // Receives the body piece by piece; false ends the transfer with a write error.
    typedef std::function<bool(const char* data, size_t length)> BodyReceiver;

    CurlTransfer(const std::string& url, long connectTimeoutSeconds, long totalTimeoutSeconds,
                 const std::atomic<bool>& cancelled);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // A POST of this form body (application/x-www-form-urlencoded); redirects are not followed.
    void SetFormBody(const std::string& body);
    // A GET that follows up to five redirects, never from https to http; answers of 400 and
    // above end the transfer before their body is received.
    void SetDownload();
    // An answer announcing a body of more bytes than this ends before its body, with libcurl's
    // code for a size beyond the maximum; one that announces none is bounded by its receiver.
    void SetMaxBodySize(long long bytes);

    TransferOutcome Perform(const BodyReceiver& receiver);

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);

    void* m_curl;
    void* m_headers = nullptr;
    std::string m_url;
    std::string m_body;
    const std::atomic<bool>& m_cancelled;
    const BodyReceiver* m_receiver = nullptr;
};

}  // namespace Cobrel
