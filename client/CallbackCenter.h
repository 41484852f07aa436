// The process-wide registry of the caller's IThinOmbiClientExt sinks; every asynchronous result
// of the library fans out through it to each sink in registration order.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atl/atl.h>

#include "OmbiClient/IThinOmbiClient.h"

class CallbackCenter {
public:
    static CallbackCenter* GetInstance();

    virtual ~CallbackCenter();

    // Takes a reference and appends; the same sink may be registered twice and is then called
    // twice. NULL: E_INVALIDARG.
    HRESULT RegisterCallback(IUnknown* sink);
    // Removes the first entry equal to sink and releases it; an absent sink changes nothing.
    // NULL: E_INVALIDARG.
    HRESULT UnregisterCallback(IUnknown* sink);

    HRESULT FireLogin(IDataStruct* result);
    HRESULT FireCreateSheetPlan(IDataStruct* result);
    HRESULT FireFindSheetPlan(IDataStruct* result);
    HRESULT FireGetExamList(IDataStruct* result);
    // Library code 8 reaches the sinks as 0, 1 as 5 and any other as 3; text is UTF-8.
    HRESULT FireUploadStop(int code, const char* text);
    // Library code 9 reaches the sinks as state 7, any other as 0; text is UTF-8.
    HRESULT FireCheckUpdate(int code, int value, const char* text);
    HRESULT FireDownloadUpdate(int code, int value, const char* text);
    HRESULT FireHttpRequest(BSTR module, BSTR action, IDataStruct* param);

private:
    CallbackCenter() = default;
    CallbackCenter(const CallbackCenter&) = delete;
    CallbackCenter& operator=(const CallbackCenter&) = delete;

    // Calls notify(sink) on each sink of a snapshot taken under the lock, so that registration
    // on one thread and fan-outs on others never meet; the sinks are called without the lock.
    template <class Notify>
    HRESULT FanOut(Notify notify);

    CComAutoCriticalSection m_lock;
    CComUnknownArray m_sinks;
};
