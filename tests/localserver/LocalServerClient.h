// Test helpers around the local server: a sink that keeps each projector request with its
// parameter record as JSON text, and a plain socket client that sends raw bytes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "RecordingSink.h"

class ProjectorSink : public RecordingSink {
public:
    struct Request {
        std::wstring module;
        std::wstring action;
        std::string param;  // styled JSON, or "null" without a record
        DWORD threadId;
    };

    ProjectorSink() : RecordingSink(L"sink", std::make_shared<Journal>()) {}

    HRESULT STDMETHODCALLTYPE OnHttpRequest(int reserved, BSTR module, BSTR action, IDataStruct* param) override;

    std::vector<Request> Requests() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

struct RawReply {
    bool connected = false;
    // Everything received until the server closed the connection or the wait ran out.
    std::string bytes;
    bool closedByServer = false;
    int status = 0;  // from the status line; 0 without one
    std::string contentType;
    std::string body;
};

const int kLocalServerPort = 8082;

// Connects to the local server, sends the bytes (in pieces of pieceSize with a pause of pauseMs
// between them, when given), half-closes unless keepOpen, and reads the reply until the server
// closes the connection or waitMs pass without data.
RawReply Exchange(const std::string& request, int waitMs = 15000, size_t pieceSize = 0, int pauseMs = 0,
                  bool keepOpen = false);

// "<method> <target> HTTP/1.1" with a Host header and an optional body.
std::string Request(const std::string& method, const std::string& target, const std::string& body = std::string());

// Waits until the local server accepts connections (true) or the time runs out.
bool WaitForServer(int timeoutMs, bool up = true);

extern const char kStartJson[];
extern const char kStartedPage[];
extern const char kFailedPage[];
extern const char kUnknownPage[];
