// One GET or POST with libcurl, run on the request worker; its results go to the record's handler.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "HttpHandlers.h"
#include "HttpTaskBase.h"

class CHttpRequestTask : public CHttpTaskBase {
public:
    // record is borrowed: the caller keeps it alive until the request has ended.
    CHttpRequestTask(HttpRequestRecord* record, LONGLONG requestId);

    void run() override;
    // Ends this transfer, and no other, at its next received piece.
    void abort() override;

private:
    void RunGet();
    void RunPost();
    // Runs the prepared transfer and reports its end.
    void Perform(void* curl);

    static size_t OnData(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnConnected(void* self, char*, char*, int, int);

    HttpRequestRecord* m_record;
    int m_timeout;
    void* m_curl = nullptr;
    IHttpRequestHandler* m_handler = nullptr;
    LONGLONG m_requestId;
    unsigned m_received = 0;
    bool m_peerRefused = false;
    bool m_tooLarge = false;
    std::atomic<bool> m_aborted{false};
};
