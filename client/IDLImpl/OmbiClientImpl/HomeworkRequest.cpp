/*
 * Holds the common path of the homework calls. A derived request fills a parameter record and
 * calls Send, which passes it to the request service with the call name, the service "homework", a
 * ticket copy, the invoke address and a callback object. The callback object forwards the answer
 * to OnResponse. Each outcome ends in Fire, with either the parsed answer or a failure record.
 */
#include "HomeworkRequest.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"
#include "JsonLib.h"
#include "LoginSettings.h"
#include "StringHelper.h"
#include "XLog.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\OmbiClientImpl\\HomeworkRequest";
const wchar_t kService[] = L"homework";

}  // namespace

CHomeworkRequest::CHomeworkRequest(const wchar_t* callName, const wchar_t* failureMessage, FireFunction fire)
    : m_callName(callName), m_failureMessage(failureMessage), m_fire(fire), m_callback(this, &CHomeworkRequest::OnResponse)
{
}

CHomeworkRequest::~CHomeworkRequest() = default;

std::string CHomeworkRequest::InvokeUrl()
{
    // Appends the fixed path to apiBase with no separator added, so apiBase must already end where
    // the path joins.
    return LoginSettings::Read().apiBase + "w/invoke.htm";
}

HRESULT CHomeworkRequest::Fire(IDataStruct* record)
{
    // Calls the CallbackCenter member chosen at construction on the singleton and passes its
    // result back.
    return (CallbackCenter::GetInstance()->*m_fire)(record);
}

HRESULT CHomeworkRequest::FireFailure()
{
    CComPtr<IDataStruct> failure;
    // Fields of the failure record: errorCode -1, success FALSE and the call's message. If the
    // record cannot be made, nothing reaches the sinks, but E_FAIL is still returned.
    if (SUCCEEDED(QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&failure)))) {
        failure->SetInt(L"errorCode", -1);
        failure->SetBool(L"success", FALSE);
        failure->SetString(L"message", m_failureMessage);
        Fire(failure);
    } else {
        OMBI_ASSERT_OUT(kSourceFile, L"CreateObjectNative", L"no record for a failed call");
    }
    return E_FAIL;
}

HRESULT CHomeworkRequest::NewParameters(IDataStruct** parameters)
{
    const HRESULT hr = QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(parameters));
    if (FAILED(hr))
        OMBI_ASSERT_OUT(kSourceFile, L"CreateObjectNative", L"no parameter record");
    return hr;
}

HRESULT CHomeworkRequest::Send(IHttpRequestService* service, BSTR ticket, IDataStruct* parameters)
{
    // Made on first use; null when that fails, which counts as E_OUTOFMEMORY and ends in the
    // failure record.
    IHttpRequestServiceCallback* callback = m_callback.Get();
    CComBSTR callName(m_callName);
    CComBSTR serviceName(kService);
    // A null ticket becomes an empty BSTR. Otherwise the ticket is copied by its length, so
    // embedded nulls survive.
    CComBSTR ticketCopy(ticket ? CComBSTR(SysStringLen(ticket), ticket) : CComBSTR());
    const std::string url = InvokeUrl();
    CComBSTR wideUrl;
    // Attach takes ownership of the BSTR that Utf8ToBstr returns.
    wideUrl.Attach(Utf8ToBstr(url.c_str()));
    LONGLONG requestId = 0;
    const HRESULT hr = callback ? service->Request(callName, serviceName, ticketCopy, wideUrl, parameters, callback, &requestId)
                                : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        XLog(64, L"%s: the request service refused the call (0x%08lX)", m_callName, static_cast<unsigned long>(hr));
        return FireFailure();
    }
    // S_OK only means that the service took the call; the record follows through OnResponse.
    return S_OK;
}

HRESULT CHomeworkRequest::OnResponse(LONG result, LONGLONG requestId, LONG httpStatus, LONG transferError, BSTR body)
{
    (void)requestId;
    (void)httpStatus;
    (void)transferError;
    // A result of -1, a null or empty body, or a body that does not parse each ends in the failure
    // record, followed by S_OK.
    if (result != -1 && body && SysStringLen(body) > 0) {
        CComPtr<IDataStruct> answer;
        if (SUCCEEDED(BstrToStructData(body, &answer)) && answer)
            return Fire(answer);
    }
    FireFailure();
    return S_OK;
}

void CHomeworkRequest::OnException(LONGLONG requestId, const std::string& text)
{
    (void)requestId;
    (void)text;
    FireFailure();
}

void CHomeworkRequest::OnResponseComplete(LONGLONG requestId, int total, const std::string& data)
{
    (void)requestId;
    (void)total;
    CComPtr<IDataStruct> answer;
    // Data that does not parse fires nothing here, unlike OnResponse.
    if (SUCCEEDED(JsonStringToStructData(data, &answer)) && answer)
        Fire(answer);
}

void CHomeworkRequest::OnContentLength(LONGLONG length)
{
    (void)length;
}
