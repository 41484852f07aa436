// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "HttpClient.h"

#include <new>
#include <thread>

#include <curl/curl.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPStreamFactory.h>
#include <Poco/Net/Net.h>
#include <Poco/ThreadPool.h>

#include <atl/atl.h>

#include "HttpDownloadTask2.h"
#include "HttpRequestTask.h"
#include "TaskThreadPool.h"

namespace {

// A first call measures the wide length and a second fills it. When the measure is 0, as it is for
// empty input, the result stays empty.
std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring wide;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size > 0) {
        wide.resize(static_cast<size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    }
    return wide;
}

// Tells the handler that a download never started, with the failure text and with the URL and path
// as BSTRs.
void ReportNotStarted(IHttpDownloadHandler* handler, LONGLONG id, const std::string& text, const std::string& url,
                      const std::string& savePath)
{
    CComBSTR bstrUrl(Utf8ToWide(url).c_str()), bstrSave(Utf8ToWide(savePath).c_str());
    handler->OnException(id, text, bstrUrl, bstrSave);
}

}  // namespace

CHttpClient* CHttpClient::GetInstance()
{
    // The lambda runs once under C++ static initialization. If allocation fails, nullptr is kept
    // and every later call returns it.
    static CHttpClient* instance = []() -> CHttpClient* {
        CHttpClient* client = new (std::nothrow) CHttpClient;
        if (!client)
            return nullptr;
        // Setup exceptions are swallowed, so the client is returned even when network start-up or
        // pool growth threw.
        try {
            Poco::Net::initializeNetwork();
            Poco::ThreadPool::defaultPool().addCapacity(20);
            Poco::Net::HTTPStreamFactory::registerFactory();
        } catch (...) {
        }
        // Never cleaned up: the worker may use it until the process ends.
        curl_global_init(CURL_GLOBAL_ALL);
        return client;
    }();
    return instance;
}

LONGLONG CHttpClient::NextId()
{
    // InterlockedIncrement keeps ids unique across threads.
    return static_cast<LONGLONG>(InterlockedIncrement(&m_counter));
}

HRESULT CHttpClient::Request(HttpRequestRecord* record, LONGLONG* id)
{
    try {
        // The id is written out before the task is built, so a caller can hold an id even when
        // E_FAIL follows.
        const LONGLONG requestId = NextId();
        if (id)
            *id = requestId;
        std::shared_ptr<CHttpRequestTask> task = std::make_shared<CHttpRequestTask>(record, requestId);
        std::lock_guard<std::mutex> lock(m_lock);
        m_currentRequest = task;
        // The pool is made lazily under the same lock, so concurrent first requests create only
        // one.
        if (!m_pool)
            m_pool = new CTaskThreadPool;
        m_pool->AddTask(task);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CHttpClient::CancelRequest()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Before any request has been made, this does nothing.
    if (m_currentRequest)
        m_currentRequest->abort();
}

HRESULT CHttpClient::Download(HttpDownloadRecord* record, LONGLONG* id)
{
    // As in Request, the id is written out even when the download fails to start.
    const LONGLONG downloadId = NextId();
    if (id)
        *id = downloadId;
    std::string failure;
    try {
        // The task deletes itself once it has run.
        CHttpDownloadTask2* task = new CHttpDownloadTask2(record, downloadId);
        // If the pool refuses the task, the task is deleted here and the exception is rethrown so
        // that the outer handlers record its text.
        try {
            Poco::ThreadPool::defaultPool().start(*task);
            return S_OK;
        } catch (...) {
            delete task;
            throw;
        }
    } catch (const Poco::Exception& error) {
        failure = error.displayText();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "download not started";
    }
    // With no handler there is nobody to tell, so only E_FAIL is returned.
    if (!record || !record->handler)
        return E_FAIL;
    // The caller hears of it, as of any end of a download, on another thread than its own.
    IHttpDownloadHandler* handler = record->handler;
    // Copies are taken so that the reporting thread needs nothing from record except the handler
    // pointer.
    const std::string url = record->url;
    const std::string savePath = record->savePath;
    try {
        // If no thread can be made, the report runs on the calling thread instead.
        std::thread([=] { ReportNotStarted(handler, downloadId, failure, url, savePath); }).detach();
    } catch (...) {
        ReportNotStarted(handler, downloadId, failure, url, savePath);
    }
    return E_FAIL;
}

void CHttpClient::CancelDownload() {}
