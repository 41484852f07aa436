// What the network library's tests share: the library bound as the programs bind it, the
// simulator behind a control client, sinks that record their calls, files and the log.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include <atl/atl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include "Cobrel/Cobrel.h"
#include "TestFiles.h"
#include "TestText.h"
#include "SimulatorControl.h"

// Cobrel.dll loaded by file name from the program's folder, once for the whole run.
class CobrelLibrary {
public:
    static CobrelLibrary& Get();

    // DllGetClassObject for the class with IClassFactory, then one object for the interface.
    HRESULT Create(REFCLSID classId, REFIID interfaceId, void** object);
    HRESULT GetClassObject(REFCLSID classId, REFIID interfaceId, void** object);
    HRESULT CanUnloadNow();

private:
    CobrelLibrary();

    HMODULE m_module = nullptr;
    HRESULT(WINAPI* m_getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(WINAPI* m_canUnloadNow)() = nullptr;
};

template <class Service>
CComPtr<Service> CreateService(REFCLSID classId)
{
    CComPtr<Service> service;
    EXPECT_EQ(S_OK, CobrelLibrary::Get().Create(classId, __uuidof(Service), reinterpret_cast<void**>(&service)));
    return service;
}

// The simulator started by the test fixture; its ports file is named in COBREL_SIM_PORTS.
class Simulator : public SimulatorControl {
public:
    static Simulator& Get();

    std::wstring InvokeUrl() const;
    std::wstring FileUrl(const std::string& name) const;
    // The folder whose files the simulator serves, as a Windows path ending in "\".
    std::wstring FilesFolder() const;
    // The entries of one section of the record ("calls", "downloads", ...).
    Json::Value Recorded(const std::string& section) { return Record()[section]; }

private:
    Simulator();

    std::wstring m_filesFolder;
};


// A sink that keeps every call with the thread it came on, and hands out no interface but its
// own (and IDispatch and IUnknown).
template <class Call>
class RecordingSink {
public:
    RecordingSink() : m_arrived(CreateEventW(nullptr, TRUE, FALSE, nullptr)) { InitializeCriticalSection(&m_lock); }
    ~RecordingSink()
    {
        CloseHandle(m_arrived);
        DeleteCriticalSection(&m_lock);
    }

    // Waits for the first call; false when none came in time.
    bool WaitForCall(DWORD milliseconds) { return WaitForSingleObject(m_arrived, milliseconds) == WAIT_OBJECT_0; }
    std::vector<Call> Calls()
    {
        EnterCriticalSection(&m_lock);
        std::vector<Call> copy = m_calls;
        LeaveCriticalSection(&m_lock);
        return copy;
    }

protected:
    void Record(const Call& call)
    {
        EnterCriticalSection(&m_lock);
        m_calls.push_back(call);
        LeaveCriticalSection(&m_lock);
        SetEvent(m_arrived);
    }

private:
    HANDLE m_arrived;
    CRITICAL_SECTION m_lock;
    std::vector<Call> m_calls;
};

struct ResponseCall {
    LONG result;
    LONGLONG requestId;
    LONG httpStatus;
    LONG transferError;
    bool bodyIsNull;
    std::wstring body;
    DWORD threadId;
};

class ResponseSink : public CComObjectRootEx<CComMultiThreadModel>,
                     public IDispatchImpl<IHttpRequestServiceCallback>,
                     public RecordingSink<ResponseCall> {
public:
    BEGIN_COM_MAP(ResponseSink)
        COM_INTERFACE_ENTRY_IID(IID_IHttpRequestServiceCallback, IHttpRequestServiceCallback)
        COM_INTERFACE_ENTRY_IID(IID_IDispatch, IDispatch)
    END_COM_MAP()

    STDMETHOD(OnResponse)(LONG result, LONGLONG requestId, LONG httpStatus, LONG transferError, BSTR body) override
    {
        Record({result, requestId, httpStatus, transferError, body == nullptr,
                body ? std::wstring(body, SysStringLen(body)) : std::wstring(), GetCurrentThreadId()});
        return S_OK;
    }
};

struct DownloadCall {
    LONG error;
    LONGLONG cookie;
    std::wstring url;
    std::wstring localPath;
    DWORD threadId;
};

class DownloadSink : public CComObjectRootEx<CComMultiThreadModel>,
                     public IDispatchImpl<IDownloadServiceCallback>,
                     public RecordingSink<DownloadCall> {
public:
    BEGIN_COM_MAP(DownloadSink)
        COM_INTERFACE_ENTRY_IID(IID_IDownloadServiceCallback, IDownloadServiceCallback)
        COM_INTERFACE_ENTRY_IID(IID_IDispatch, IDispatch)
    END_COM_MAP()

    STDMETHOD(OnDownloadFinished)(LONG error, LONGLONG cookie, BSTR url, BSTR localPath) override
    {
        Record({error, cookie, url ? url : L"", localPath ? localPath : L"", GetCurrentThreadId()});
        return S_OK;
    }
};

// A new sink with one reference, held by the returned pointer.
template <class Sink>
CComPtr<CComObject<Sink>> MakeSink()
{
    CComObject<Sink>* sink = nullptr;
    EXPECT_EQ(S_OK, CComObject<Sink>::CreateInstance(&sink));
    return CComPtr<CComObject<Sink>>(sink);
}

// The references an object holds now.
inline ULONG ReferenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Writes debugset.ini beside the program with the run's short time-outs, the whole-request one
// given, and a download's size bound when one is given; the library reads it at each call.
constexpr long kShortRequestTimeoutSeconds = 3;
void WriteTransferSettings(long requestTimeoutSeconds = kShortRequestTimeoutSeconds, long downloadLimitKb = 0);

// Puts the run's own transfer settings back when it goes, for a test that changes them.
struct DefaultTransferSettingsAfterwards {
    DefaultTransferSettingsAfterwards() = default;
    DefaultTransferSettingsAfterwards(const DefaultTransferSettingsAfterwards&) = delete;
    DefaultTransferSettingsAfterwards& operator=(const DefaultTransferSettingsAfterwards&) = delete;
    ~DefaultTransferSettingsAfterwards() { WriteTransferSettings(); }
};

// The lines written to the base library's log since the program started.
std::vector<std::wstring> LogLines();
