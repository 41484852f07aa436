// What the three platform calls of the service "homework" share: sending a call with its
// parameter record through the network library's request service, and turning the answer (or
// its absence) into exactly one record for the sinks.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include <Cobrel/IHttpRequestService.h>
#include <QuarneBase/IDataStruct.h>

#include "CallbackCenter.h"
#include "HttpRequestServiceCallback.h"
#include "IDLImpl/HttpClient/HttpHandlers.h"

class CHomeworkRequest : public IHttpRequestHandler {
public:
    typedef HRESULT (CallbackCenter::*FireFunction)(IDataStruct* result);

    // The call's name, the message of its failure record and the fan-out of its records.
    CHomeworkRequest(const wchar_t* callName, const wchar_t* failureMessage, FireFunction fire);
    ~CHomeworkRequest() override;

    CHomeworkRequest(const CHomeworkRequest&) = delete;
    CHomeworkRequest& operator=(const CHomeworkRequest&) = delete;

    // The answer, through the callback object: a record made from a JSON object, else the
    // failure record; body is borrowed.
    HRESULT OnResponse(LONG result, LONGLONG requestId, LONG httpStatus, LONG transferError, BSTR body);

    // IHttpRequestHandler: nothing hands these requesters to the HTTP client, but they answer
    // its calls in kind.
    void OnException(LONGLONG requestId, const std::string& text) override;
    void OnResponseComplete(LONGLONG requestId, int total, const std::string& data) override;
    void OnContentLength(LONGLONG length) override;

    // The platform API's invoke address, from the settings.
    static std::string InvokeUrl();

protected:
    // Fires the failure record on the calling thread; E_FAIL.
    HRESULT FireFailure();
    // A new, empty parameter record; a failure is reported and returned.
    HRESULT NewParameters(IDataStruct** parameters);
    // Hands the call to the service; E_FAIL after firing the failure record when the service
    // refuses it, since no answer would follow.
    HRESULT Send(IHttpRequestService* service, BSTR ticket, IDataStruct* parameters);

private:
    HRESULT Fire(IDataStruct* record);

    const wchar_t* m_callName;
    const wchar_t* m_failureMessage;
    FireFunction m_fire;
    CHttpRequestServiceCallbackPtr<CHomeworkRequest> m_callback;
};
