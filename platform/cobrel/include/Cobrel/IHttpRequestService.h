// The network library's HTTP request service: one platform call per Request, answered later on a
// thread of the library.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "QuarneBase/IDataStruct.h"

// The answer to one Request, called exactly once for each Request that returned S_OK, on a thread
// of the library, unless the service was released before the answer was ready.
//
//   result         0 when the server answered with a 2xx status, -1 on any failure
//   requestId      the id that Request handed out
//   httpStatus     the server's HTTP status, 0 when no answer arrived
//   transferError  the transfer's error code (libcurl's numbering), 0 when the transfer completed
//   body           on success the answer's text (UTF-8 on the wire), possibly empty; NULL on
//                  failure. Borrowed for the call.
struct IHttpRequestServiceCallback : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnResponse(LONG result, LONGLONG requestId, LONG httpStatus,
                                                 LONG transferError, BSTR body) = 0;
};

// Sends one platform call: an HTTP POST to url with the query keys ticket, device, _s (service),
// _d and _m (call name) and the form body data=<the parameter record as JSON>. Returns at once.
//
// S_OK: the sink is held and called once. E_POINTER (no sink), E_INVALIDARG (no call name,
// service, URL or record, or a record that cannot be read) or E_OUTOFMEMORY: nothing is sent and
// the sink is not called. requestId may be NULL. The record is read before Request returns.
struct IHttpRequestService : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Request(BSTR callName, BSTR serviceName, BSTR ticket, BSTR url,
                                              IDataStruct* parameters, IHttpRequestServiceCallback* sink,
                                              LONGLONG* requestId) = 0;
};

// {861A4D13-2491-4A07-9A8B-51E2A5A53B2F}
inline constexpr CLSID CLSID_HttpRequestService = {
    0x861a4d13, 0x2491, 0x4a07, {0x9a, 0x8b, 0x51, 0xe2, 0xa5, 0xa5, 0x3b, 0x2f}};
// {1C2B42B0-598A-4572-A455-B98F00EE38F6}
inline constexpr IID IID_IHttpRequestService = {
    0x1c2b42b0, 0x598a, 0x4572, {0xa4, 0x55, 0xb9, 0x8f, 0x00, 0xee, 0x38, 0xf6}};
// {E68D6680-1909-494E-935B-EC2E22899943}
inline constexpr IID IID_IHttpRequestServiceCallback = {
    0xe68d6680, 0x1909, 0x494e, {0x93, 0x5b, 0xec, 0x2e, 0x22, 0x89, 0x99, 0x43}};

__CRT_UUID_DECL(IHttpRequestService, 0x1c2b42b0, 0x598a, 0x4572, 0xa4, 0x55, 0xb9, 0x8f, 0x00, 0xee, 0x38, 0xf6)
__CRT_UUID_DECL(IHttpRequestServiceCallback, 0xe68d6680, 0x1909, 0x494e, 0x93, 0x5b, 0xec, 0x2e, 0x22, 0x89,
                0x99, 0x43)
