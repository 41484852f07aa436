/*
 * Keeps one list of caller sinks behind a critical section and hands each library result to all of
 * them. Register and Unregister edit the list under the lock. Every Fire method wraps one sink
 * call in a lambda, and FanOut copies the list under the lock, then runs the lambda on each copied
 * entry with the lock released. Fire methods that carry a code translate it first, and those that
 * carry UTF-8 text convert it once to a BSTR that every sink shares.
 */
#include "CallbackCenter.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "XLog.h"
#include "StringHelper.h"

namespace {

const wchar_t kSourceFile[] = L"CallbackCenter";

// Maps the upload-stop code to the value sinks receive and logs at level 32 which case applied.
// For example, 1 returns 5, while 0 or 2 fall to the default and return 3.
int UploadStopCode(int code)
{
    switch (code) {
    case 8:
        XLog(32, L"回调OnUploadStop无错误发生");
        return 0;
    case 1:
        XLog(32, L"回调OnUploadStop网络异常错误");
        return 5;
    default:
        XLog(32, L"回调OnUploadStop压缩包无效错误");
        return 3;
    }
}

// For example, 9 gives 7, while 0 or 10 give 0.
int UpdateState(int code)
{
    return code == 9 ? 7 : 0;
}

}  // namespace

CallbackCenter* CallbackCenter::GetInstance()
{
    // Destroyed when the library unloads, releasing every sink still registered.
    static CallbackCenter instance;
    return &instance;
}

CallbackCenter::~CallbackCenter()
{
    m_sinks.RemoveAll();
}

HRESULT CallbackCenter::RegisterCallback(IUnknown* sink)
{
    if (!sink) {
        OMBI_ASSERT_OUT(kSourceFile, L"sink", L"RegisterCallback: NULL sink");
        return E_INVALIDARG;
    }
    CComCritSecLock<CComAutoCriticalSection> lock(m_lock);
    return m_sinks.Add(sink) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CallbackCenter::UnregisterCallback(IUnknown* sink)
{
    if (!sink) {
        OMBI_ASSERT_OUT(kSourceFile, L"sink", L"UnregisterCallback: NULL sink");
        return E_INVALIDARG;
    }
    CComCritSecLock<CComAutoCriticalSection> lock(m_lock);
    m_sinks.Remove(sink);
    return S_OK;
}

template <class Notify>
HRESULT CallbackCenter::FanOut(Notify notify)
{
    // The loop walks this copy, so a sink that registers or unregisters during its callback
    // changes m_sinks and not the entries being called.
    CComUnknownArray snapshot;
    try {
        CComCritSecLock<CComAutoCriticalSection> lock(m_lock);
        snapshot = m_sinks;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (int index = 0; index < snapshot.GetSize(); ++index) {
        IUnknown* entry = snapshot.GetAt(index);
        // A null entry stops the loop: sinks before it have already been notified, and those after
        // it are not.
        if (!entry) {
            OMBI_ASSERT_OUT(kSourceFile, L"entry", L"NULL sink in the registry");
            return E_FAIL;
        }
        // Sinks are called by position, without QueryInterface; their results are ignored.
        notify(static_cast<IThinOmbiClientExt*>(entry));
    }
    return S_OK;
}

HRESULT CallbackCenter::FireLogin(IDataStruct* result)
{
    return FanOut([result](IThinOmbiClientExt* sink) { sink->OnLogin(result); });
}

HRESULT CallbackCenter::FireCreateSheetPlan(IDataStruct* result)
{
    return FanOut([result](IThinOmbiClientExt* sink) { sink->OnCreateSheetPlan(result); });
}

HRESULT CallbackCenter::FireFindSheetPlan(IDataStruct* result)
{
    return FanOut([result](IThinOmbiClientExt* sink) { sink->OnFindSheetPlan(result); });
}

HRESULT CallbackCenter::FireGetExamList(IDataStruct* result)
{
    return FanOut([result](IThinOmbiClientExt* sink) { sink->OnGetExamList(result); });
}

HRESULT CallbackCenter::FireUploadStop(int code, const char* text)
{
    // Translation and conversion happen once, before the fan-out, so every sink gets the same
    // values.
    const int sinkCode = UploadStopCode(code);
    CComBSTR shared;
    shared.Attach(Utf8ToBstr(text));
    if (!shared)
        return E_OUTOFMEMORY;
    // The lambda captures shared by reference. FanOut finishes every call before this frame ends
    // and frees the BSTR.
    return FanOut([&](IThinOmbiClientExt* sink) { sink->OnUploadStop(sinkCode, shared); });
}

HRESULT CallbackCenter::FireCheckUpdate(int code, int value, const char* text)
{
    const int state = UpdateState(code);
    CComBSTR shared;
    shared.Attach(Utf8ToBstr(text));
    if (!shared)
        return E_OUTOFMEMORY;
    return FanOut([&](IThinOmbiClientExt* sink) { sink->OnCheckUpdate(state, value, shared); });
}

HRESULT CallbackCenter::FireDownloadUpdate(int code, int value, const char* text)
{
    const int state = UpdateState(code);
    CComBSTR shared;
    shared.Attach(Utf8ToBstr(text));
    if (!shared)
        return E_OUTOFMEMORY;
    return FanOut([&](IThinOmbiClientExt* sink) { sink->OnDownloadUpdate(state, value, shared); });
}

HRESULT CallbackCenter::FireHttpRequest(BSTR module, BSTR action, IDataStruct* param)
{
    // The first argument is always 0.
    return FanOut([=](IThinOmbiClientExt* sink) { sink->OnHttpRequest(0, module, action, param); });
}
