// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "HttpRequestService.h"

#include <memory>
#include <new>
#include <string>

#include <curl/curl.h>

#include "CurlTransfer.h"
#include "JsonWriter.h"
#include "Log.h"
#include "TransferSettings.h"
#include "UrlText.h"

namespace Cobrel {

namespace {

// Each service object's pool runs at most this many requests at once.
constexpr size_t kMaxWorkers = 4;
// The largest platform answer is a school's list of exams, some hundred bytes for each; an answer
// larger than this is none of them. It is cut off and reported as a failure with libcurl's code
// for a size beyond the maximum.
constexpr size_t kMaxAnswerBytes = 8 * 1024 * 1024;
// The result passed to OnResponse for any failed call; 0 means success.
constexpr LONG kFailed = -1;

// True for a null BSTR as well as for one of length zero.
bool IsEmpty(BSTR text) { return !text || !SysStringLen(text); }

// One queued request: the target address with its query already built, the form body, and the
// names used in log lines. It holds a reference to the sink for as long as the job lives.
class RequestJob : public WorkerPool::Job {
public:
    RequestJob(IHttpRequestServiceCallback* sink, LONGLONG id, std::string url, std::string body,
               std::wstring service, std::wstring call, std::wstring logUrl)
        : m_sink(sink), m_id(id), m_url(std::move(url)), m_body(std::move(body)), m_service(std::move(service)),
          m_call(std::move(call)), m_logUrl(std::move(logUrl))
    {
    }

    // The catch covers allocation failures in Answer; the sink gets status 0 and
    // CURLE_OUT_OF_MEMORY, unless the pool was stopped.
    void Run(const std::atomic<bool>& cancelled) override
    {
        // Out of memory for the answer, the call fails like any other; the worker goes on.
        try {
            Answer(cancelled);
        } catch (const std::bad_alloc&) {
            Log(kLogError, L"网络请求失败，服务：%s，方法：%s，请求号：%I64d，内存不足", m_service.c_str(),
                m_call.c_str(), m_id);
            if (!cancelled)
                m_sink->OnResponse(kFailed, m_id, 0, CURLE_OUT_OF_MEMORY, nullptr);
        }
    }

private:
    void Answer(const std::atomic<bool>& cancelled)
    {
        // Read for each request, so a change of the settings applies to the next call.
        const TransferSettings settings = TransferSettings::Read();
        std::string answer;
        bool tooLarge = false;
        TransferOutcome outcome;
        {
            CurlTransfer transfer(m_url, settings.connectTimeoutSeconds, settings.requestTimeoutSeconds, cancelled);
            transfer.SetFormBody(m_body);
            outcome = transfer.Perform([&](const char* data, size_t length) {
                // A chunk that would push the answer past the bound is not appended, so the answer
                // never exceeds 8 MiB; the refusal only sets tooLarge.
                if (answer.size() + length > kMaxAnswerBytes) {
                    tooLarge = true;
                    return false;
                }
                answer.append(data, length);
                return true;
            });
        }
        if (cancelled)
            return;
        // Whatever error the transfer reports after the refusal is replaced by this one.
        if (tooLarge)
            outcome.error = CURLE_FILESIZE_EXCEEDED;

        // Both conditions are needed: libcurl reports no error for an HTTP 404, for example.
        const bool succeeded = outcome.error == 0 && outcome.httpStatus >= 200 && outcome.httpStatus < 300;
        BSTR body = nullptr;
        if (succeeded) {
            const std::wstring text = FromUtf8(answer);
            body = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
        // A null body here means its allocation failed, which is logged and reported as a failure.
        if (succeeded && body) {
            Log(kLogProgress, L"网络请求完成，服务：%s，方法：%s，请求号：%I64d，应答字节数：%Iu", m_service.c_str(),
                m_call.c_str(), m_id, answer.size());
        } else {
            Log(kLogError, L"网络请求失败，服务：%s，方法：%s，请求号：%I64d，地址：%s，HTTP状态：%ld，错误码：%d（%hs）%s",
                m_service.c_str(), m_call.c_str(), m_id, m_logUrl.c_str(), outcome.httpStatus, outcome.error,
                curl_easy_strerror(static_cast<CURLcode>(outcome.error)), tooLarge ? L"，应答过大" : L"");
        }
        if (cancelled) {
            SysFreeString(body);
            return;
        }
        // The body is freed right after the call, so the sink must copy it to keep it; on failure
        // it gets nullptr together with the status and libcurl's code.
        m_sink->OnResponse(succeeded && body ? 0 : kFailed, m_id, outcome.httpStatus, outcome.error, body);
        SysFreeString(body);
    }

    CComPtr<IHttpRequestServiceCallback> m_sink;
    const LONGLONG m_id;
    const std::string m_url;
    const std::string m_body;
    const std::wstring m_service;
    const std::wstring m_call;
    const std::wstring m_logUrl;
};

}  // namespace

CHttpRequestService::CHttpRequestService() : m_workers(kMaxWorkers) {}

HRESULT CHttpRequestService::FinalConstruct() { return InitializeCurl() ? S_OK : E_FAIL; }

void CHttpRequestService::FinalRelease() { m_workers.Stop(); }

STDMETHODIMP CHttpRequestService::Request(BSTR callName, BSTR serviceName, BSTR ticket, BSTR url,
                                          IDataStruct* parameters, IHttpRequestServiceCallback* sink,
                                          LONGLONG* requestId)
{
    // Cleared first, so every early return leaves 0.
    if (requestId)
        *requestId = 0;
    if (!sink)
        return E_POINTER;
    // The ticket is not checked: a null ticket converts to empty text and is sent as an empty
    // ticket=.
    if (IsEmpty(callName) || IsEmpty(serviceName) || IsEmpty(url) || !parameters)
        return E_INVALIDARG;
    try {
        std::string address, call, service, ticketText, json;
        if (!ToUtf8(url, address) || !ToUtf8(callName, call) || !ToUtf8(serviceName, service) ||
            !ToUtf8(ticket, ticketText))
            return E_INVALIDARG;
        // Out of memory is passed on; every other writer failure is reported as a bad argument.
        const HRESULT written = WriteCompactJson(parameters, json);
        if (FAILED(written))
            return written == E_OUTOFMEMORY ? written : E_INVALIDARG;

        address = address.substr(0, address.find('#'));
        address += address.find('?') == std::string::npos ? '?' : '&';
        address += "ticket=" + PercentEncode(ticketText) + "&device=c&_s=" + PercentEncode(service) +
                   "&_d=" + PercentEncode("hd|c") + "&_m=" + PercentEncode(call);

        const LONGLONG id = NextTransferId();
        // The log address comes from the original url, without its query, so the ticket never
        // reaches a log line.
        std::unique_ptr<WorkerPool::Job> job(new RequestJob(
            sink, id, std::move(address), "data=" + PercentEncode(json), std::wstring(serviceName),
            std::wstring(callName), WithoutQuery(std::wstring(url))));
        // The id is handed out before the answer can arrive.
        if (requestId)
            *requestId = id;
        const HRESULT posted = m_workers.Post(std::move(job));
        // A refused job never answers, so the id handed out above is withdrawn.
        if (FAILED(posted) && requestId)
            *requestId = 0;
        return posted;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Cobrel
