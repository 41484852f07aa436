// The library's own HTTP layer, one per process: requests sent one at a time with libcurl on a
// single worker thread, and downloads into files through POCO on its default thread pool. Results
// reach the caller's handlers on the thread that did the work.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "HttpHandlers.h"

class CHttpRequestTask;
class CHttpDownloadTask2;
class CTaskThreadPool;

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    virtual HRESULT Request(HttpRequestRecord* record, LONGLONG* id) = 0;
    virtual void CancelRequest() = 0;
    virtual HRESULT Download(HttpDownloadRecord* record, LONGLONG* id) = 0;
    virtual void CancelDownload() = 0;
};

class CHttpClient : public IHttpClient {
public:
    // Made on the first call and never destroyed; null only when memory runs out.
    static CHttpClient* GetInstance();

    // Queues the request and returns at once; ids count up from 1 across requests and downloads.
    HRESULT Request(HttpRequestRecord* record, LONGLONG* id) override;
    // Ends the latest request at its next received piece; later requests are not affected.
    void CancelRequest() override;
    // Starts the download on a pool thread and returns at once. A download that cannot start is
    // reported through OnException on a thread of its own.
    HRESULT Download(HttpDownloadRecord* record, LONGLONG* id) override;
    // Downloads cannot be cancelled; this does nothing.
    void CancelDownload() override;

private:
    CHttpClient() = default;
    LONGLONG NextId();

    volatile LONG m_counter = 0;
    std::mutex m_lock;
    std::shared_ptr<CHttpRequestTask> m_currentRequest;
    CTaskThreadPool* m_pool = nullptr;  // made by the first request, never destroyed
};
