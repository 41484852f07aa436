// A scriptable stand-in for OmbiClient.dll with the same class id and interface layout.
#include <windows.h>
#include <oleauto.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <OmbiClient/IThinOmbiClient.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "FakeOmbiClient.h"

namespace {

// One recorded call: the method name, the thread that made it and an optional UTF-8 argument.
struct Call {
    std::string name;
    DWORD threadId;
    std::string text;
};

// Guards g_calls, g_sink and the update answer settings, which the controller's threads, the
// answer threads and the test exports all touch.
CRITICAL_SECTION g_lock;
// Created in DllMain on process attach; every export and method relies on the library having been
// attached first.
std::vector<Call>* g_calls = nullptr;
// Holds one reference, taken in RegisterCallback and given back on replacement or in
// UnregisterCallback.
IThinOmbiClientExt* g_sink = nullptr;
int g_updateVersion = 0;
DWORD g_updateDelayMs = 0;
// Counts the live FakeClient objects.
LONG g_objects = 0;

std::string ToUtf8(const wchar_t* text)
{
    // Null and empty input both give an empty string.
    if (!text || !*text)
        return std::string();
    // size counts the terminator, so the string gets size - 1 bytes; e.g. L"ab" gives size 3 and a
    // two-byte string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

std::string AnsiToUtf8(const char* text)
{
    if (!text || !*text)
        return std::string();
    // Goes through UTF-16 because the text in the ANSI code page must end as UTF-8 and is
    // converted in two steps.
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    return ToUtf8(wide.c_str());
}

std::string Environment(const char* name)
{
    char value[512] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    // An unset variable returns 0, and a value of 512 or more characters returns the size it
    // needs; both become an empty string.
    return length > 0 && length < sizeof(value) ? std::string(value) : std::string();
}

void Record(const char* name, const std::string& text = std::string())
{
    Call call = {name, GetCurrentThreadId(), text};
    // Only the in-memory append is locked; the file append below runs outside the lock.
    EnterCriticalSection(&g_lock);
    g_calls->push_back(call);
    LeaveCriticalSection(&g_lock);

    // The file is opened in append mode and closed again for each call, so another process can
    // read each line as soon as it is written.
    const std::string recordFile = Environment("OMBI_FAKE_CLIENT_RECORD");
    if (!recordFile.empty()) {
        FILE* file = fopen(recordFile.c_str(), "ab");
        if (file) {
            fprintf(file, "%s %lu %s\n", name, static_cast<unsigned long>(call.threadId), text.c_str());
            fclose(file);
        }
    }
}

IThinOmbiClientExt* TakeSink()
{
    EnterCriticalSection(&g_lock);
    // The reference is taken under the lock, so an UnregisterCallback on another thread cannot
    // release the sink while it is used here.
    IThinOmbiClientExt* sink = g_sink;
    if (sink)
        sink->AddRef();
    LeaveCriticalSection(&g_lock);
    return sink;
}

DWORD WINAPI AnswerUpdateCheck(LPVOID)
{
    // The settings are read when the answer thread runs, so a SetUpdateAnswer made after
    // CheckUpdate but before this read still applies.
    EnterCriticalSection(&g_lock);
    const int version = g_updateVersion;
    const DWORD delay = g_updateDelayMs;
    LeaveCriticalSection(&g_lock);
    if (version < 0)
        return 0;
    // The sink is looked up only after the delay, so a sink unregistered in the meantime gets no
    // answer.
    Sleep(delay);
    if (IThinOmbiClientExt* sink = TakeSink()) {
        BSTR name = SysAllocString(L"OmbiMarkingSetup.exe");
        // A positive version passes 7 as the first argument and version 0 passes 0; e.g. version 3
        // gives (7, 3, name).
        sink->OnCheckUpdate(version > 0 ? 7 : 0, version, name);
        SysFreeString(name);
        sink->Release();
    }
    return 0;
}

DWORD WINAPI FireExamList(LPVOID param)
{
    // Any non-null parameter means withData; FakeClient_FireExamList passes 1 or null.
    const bool withData = param != nullptr;
    IThinOmbiClientExt* sink = TakeSink();
    if (!sink)
        return 0;
    IDataStruct* result = nullptr;
    QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&result));
    if (result) {
        result->SetBool(L"success", TRUE);
        if (withData) {
            IGeneralArray* exams = nullptr;
            IDataStruct* exam = nullptr;
            QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&exams));
            QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&exam));
            // If either object could not be created, the record goes out with only success set.
            if (exams && exam) {
                exam->SetInt(L"id", 1);
                exam->SetString(L"title", L"期中考试");
                exams->AddStruct(exam);
                result->SetArray(L"data", exams);
            }
            if (exam)
                exam->Release();
            if (exams)
                exams->Release();
        }
        // The sink gets the record on this worker thread, not the caller's, while this code still
        // holds its own reference.
        sink->OnGetExamList(result);
        result->Release();
    }
    sink->Release();
    return 0;
}

class FakeClient : public IThinOmbiClient {
public:
    FakeClient() { InterlockedIncrement(&g_objects); }
    virtual ~FakeClient() { InterlockedDecrement(&g_objects); }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Only IUnknown and IThinOmbiClient are answered, and both give the same pointer.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IThinOmbiClient)) {
            *object = static_cast<IThinOmbiClient*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHOD_(ULONG, Release)() override
    {
        const LONG count = InterlockedDecrement(&m_refs);
        // The object frees itself when the last reference goes, including the creation reference
        // that comes from m_refs starting at 1.
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }

    STDMETHOD(Init)() override { return Recorded("Init"); }
    STDMETHOD(Uninit)() override { return Recorded("Uninit"); }
    STDMETHOD(RegisterCallback)(IThinOmbiClientExt* sink) override
    {
        char text[32];
        // The pointer is recorded even when null, before the null check, so a test can see a
        // failed registration; _snprintf may leave no terminator when it cuts, hence the explicit
        // one.
        _snprintf(text, sizeof(text) - 1, "%p", static_cast<void*>(sink));
        text[sizeof(text) - 1] = '\0';
        Record("RegisterCallback", text);
        if (!sink)
            return E_POINTER;
        // The new sink is referenced before the swap, so registering the same sink again adds one
        // reference and releases one, leaving its count unchanged.
        sink->AddRef();
        EnterCriticalSection(&g_lock);
        IThinOmbiClientExt* old = g_sink;
        g_sink = sink;
        LeaveCriticalSection(&g_lock);
        // The old sink is released outside the lock, since its Release may run its destructor.
        if (old)
            old->Release();
        return S_OK;
    }
    STDMETHOD(UnregisterCallback)(IThinOmbiClientExt* sink) override
    {
        Record("UnregisterCallback");
        EnterCriticalSection(&g_lock);
        // Only the currently registered sink is dropped; any other pointer leaves the registration
        // as it is and still gets S_OK.
        IThinOmbiClientExt* old = g_sink == sink ? g_sink : nullptr;
        if (old)
            g_sink = nullptr;
        LeaveCriticalSection(&g_lock);
        if (old)
            old->Release();
        return S_OK;
    }
    STDMETHOD(LoginOmbi)(const char* loginName, const char*) override
    {
        Record("LoginOmbi", loginName ? loginName : "");
        return S_OK;
    }
    STDMETHOD(IsCurLoginOmbi)() override { return Recorded("IsCurLoginOmbi"); }
    STDMETHOD(InitDataUpload)() override { return Recorded("InitDataUpload"); }
    STDMETHOD(ConnectServer)(const char* userId, const char*, int* result) override
    {
        Record("ConnectServer", userId ? userId : "");
        if (result)
            *result = 0;
        return S_OK;
    }
    STDMETHOD(StartUpload)(BSTR planId, IDataStruct** result) override
    {
        Record("StartUpload", ToUtf8(planId));
        if (result)
            *result = nullptr;
        // Upload always fails here, with a null result.
        return E_FAIL;
    }
    STDMETHOD(SetDataPath)(const char* path) override
    {
        Record("SetDataPath", AnsiToUtf8(path));
        return S_OK;
    }
    STDMETHOD(PackFiles)(const char*, const char**, int, char**) override { return Recorded("PackFiles"); }
    STDMETHOD(UploadFile)(int, IGeneralArray*, BSTR, IDataStruct** result) override
    {
        Record("UploadFile");
        if (result)
            *result = nullptr;
        return E_FAIL;
    }
    STDMETHOD(StopUpload)(BSTR taskId) override
    {
        Record("StopUpload", ToUtf8(taskId));
        return S_OK;
    }
    STDMETHOD(ClearUploadFolder)() override { return Recorded("ClearUploadFolder"); }
    STDMETHOD(DisconnectServer)() override { return Recorded("DisconnectServer"); }
    STDMETHOD(UninitDataUpload)() override { return Recorded("UninitDataUpload"); }
    STDMETHOD(CheckUpdate)() override
    {
        Record("CheckUpdate");
        // The handle is closed at once and the answer comes later through AnswerUpdateCheck on
        // that thread, so CheckUpdate returns before the sink hears anything.
        HANDLE thread = CreateThread(nullptr, 0, AnswerUpdateCheck, nullptr, 0, nullptr);
        if (thread)
            CloseHandle(thread);
        return S_OK;
    }
    STDMETHOD(DownloadUpdate)() override { return Recorded("DownloadUpdate"); }
    STDMETHOD(CancelDownloadUpdate)() override { return Recorded("CancelDownloadUpdate"); }
    STDMETHOD(CreateSheetPlan)(BSTR, BSTR name, int, int, int) override
    {
        Record("CreateSheetPlan", ToUtf8(name));
        return S_OK;
    }
    STDMETHOD(FindSheetPlan)(BSTR, int, int) override { return Recorded("FindSheetPlan"); }
    STDMETHOD(GetExamList)(BSTR, int, int) override { return Recorded("GetExamList"); }
    STDMETHOD(StartHttpServer)() override { return Recorded("StartHttpServer"); }
    STDMETHOD(Reserved)() override { return Recorded("Reserved"); }

private:
    HRESULT Recorded(const char* name)
    {
        Record(name);
        return S_OK;
    }

    // Starts at 1 for the reference the creator holds.
    LONG m_refs = 1;
};

class FakeClassFactory : public IClassFactory {
public:
    virtual ~FakeClassFactory() = default;

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHOD_(ULONG, Release)() override
    {
        const LONG count = InterlockedDecrement(&m_refs);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // QueryInterface adds the caller's reference and Release drops the creation one, so on
        // success the caller holds the only reference and on failure the object is deleted.
        FakeClient* client = new FakeClient();
        const HRESULT result = client->QueryInterface(iid, object);
        client->Release();
        return result;
    }
    // Does nothing, since the library never reports that it can unload.
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    LONG m_refs = 1;
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        InitializeCriticalSection(&g_lock);
        g_calls = new std::vector<Call>();
        const std::string version = Environment("OMBI_FAKE_UPDATE_VERSION");
        const std::string delay = Environment("OMBI_FAKE_UPDATE_DELAY_MS");
        // atoi gives 0 for text that is not a number, just as for an unset variable.
        g_updateVersion = version.empty() ? 0 : atoi(version.c_str());
        g_updateDelayMs = delay.empty() ? 0 : static_cast<DWORD>(atoi(delay.c_str()));
    }
    return TRUE;
}

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the client's class id is served.
    if (!IsEqualCLSID(classId, CLSID_ITOmbiClient))
        return CLASS_E_CLASSNOTAVAILABLE;
    FakeClassFactory* factory = new FakeClassFactory();
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

// Always S_FALSE, so the library and its globals stay loaded for the life of the process.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

void WINAPI FakeClient_SetUpdateAnswer(int version, DWORD delayMs)
{
    EnterCriticalSection(&g_lock);
    // Used by every later answer thread once it reads the settings; a thread that has already read
    // them keeps the old values.
    g_updateVersion = version;
    g_updateDelayMs = delayMs;
    LeaveCriticalSection(&g_lock);
}

int WINAPI FakeClient_GetCallCount()
{
    EnterCriticalSection(&g_lock);
    const int count = static_cast<int>(g_calls->size());
    LeaveCriticalSection(&g_lock);
    return count;
}

BOOL WINAPI FakeClient_GetCall(int index, char* name, int nameSize, DWORD* threadId, char* text, int textSize)
{
    EnterCriticalSection(&g_lock);
    // A negative or too large index gives FALSE and leaves the outputs untouched.
    const bool found = index >= 0 && index < static_cast<int>(g_calls->size());
    if (found) {
        const Call& call = (*g_calls)[static_cast<size_t>(index)];
        // lstrcpynA copies at most size - 1 characters and always terminates.
        if (name && nameSize > 0)
            lstrcpynA(name, call.name.c_str(), nameSize);
        if (text && textSize > 0)
            lstrcpynA(text, call.text.c_str(), textSize);
        if (threadId)
            *threadId = call.threadId;
    }
    LeaveCriticalSection(&g_lock);
    return found ? TRUE : FALSE;
}

void WINAPI FakeClient_ClearCalls()
{
    EnterCriticalSection(&g_lock);
    g_calls->clear();
    LeaveCriticalSection(&g_lock);
}

// Returns without AddRef; the pointer is valid only while the sink stays registered.
IThinOmbiClientExt* WINAPI FakeClient_GetSink()
{
    EnterCriticalSection(&g_lock);
    IThinOmbiClientExt* sink = g_sink;
    LeaveCriticalSection(&g_lock);
    return sink;
}

HRESULT WINAPI FakeClient_FireExamList(BOOL withData)
{
    // The separate thread lets the sink see the call from a thread other than the test's, and the
    // endless wait makes the call synchronous, so the handler has finished when this returns.
    HANDLE thread = CreateThread(nullptr, 0, FireExamList, withData ? reinterpret_cast<LPVOID>(1) : nullptr, 0, nullptr);
    if (!thread)
        return E_FAIL;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return S_OK;
}

}  // extern "C"
