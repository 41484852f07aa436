// The marking client's callback sink for the client library: a COM object that implements
// IThinOmbiClientExt by forwarding each call to a member function of its owner.
//
// Each of the fifteen operations returns 0 when the owner is gone or no member function is set
// for it; otherwise it returns what the member function returns. The client library calls the
// sink on its own threads, so the owner and the member pointers are read under the object's lock
// and the call itself runs without it.
#pragma once

#include <atl/atl.h>

#include <OmbiClient/IThinOmbiClient.h>

template <class T, class I = IThinOmbiClientExt>
class CThinOmbiClientExt : public CComObjectRootEx<CComMultiThreadModel>, public I {
public:
    // The handler types follow the interface's parameter lists, and one type serves every
    // operation with the same parameters. For example, OnUploadFiles and OnUploadStop both use
    // CodeTextHandler.
    typedef HRESULT (T::*ReservedHandler)(LONG_PTR value);
    typedef HRESULT (T::*RecordHandler)(IDataStruct* result);
    typedef HRESULT (T::*StatusHandler)(int status);
    typedef HRESULT (T::*UploadStartHandler)(int status, BSTR taskId, BSTR url);
    typedef HRESULT (T::*CodeTextHandler)(int code, BSTR text);
    typedef HRESULT (T::*StateValueTextHandler)(int state, int value, BSTR text);
    typedef HRESULT (T::*HttpRequestHandler)(int reserved, BSTR module, BSTR action, IDataStruct* param);

    BEGIN_COM_MAP(CThinOmbiClientExt)
        COM_INTERFACE_ENTRY_IID(IID_IThinOmbiClientExt, I)
    END_COM_MAP()

    void SetOwner(T* owner) { Store(m_owner, owner); }
    // Returns the owner as last set; this is null once CThinOmbiClientExtPtr::Reset has run.
    T* GetOwner() { return Load(m_owner); }

    // Each setter replaces one slot under the lock; a call already inside Forward keeps the
    // handler it copied.
    void SetOnReservedA(ReservedHandler handler) { Store(m_onReservedA, handler); }
    void SetOnReservedB(ReservedHandler handler) { Store(m_onReservedB, handler); }
    void SetOnReservedC(ReservedHandler handler) { Store(m_onReservedC, handler); }
    void SetOnLogin(RecordHandler handler) { Store(m_onLogin, handler); }
    void SetOnReservedD(ReservedHandler handler) { Store(m_onReservedD, handler); }
    void SetOnCreateSheetPlan(RecordHandler handler) { Store(m_onCreateSheetPlan, handler); }
    void SetOnFindSheetPlan(RecordHandler handler) { Store(m_onFindSheetPlan, handler); }
    void SetOnGetExamList(RecordHandler handler) { Store(m_onGetExamList, handler); }
    void SetOnServerConnect(StatusHandler handler) { Store(m_onServerConnect, handler); }
    void SetOnUploadStart(UploadStartHandler handler) { Store(m_onUploadStart, handler); }
    void SetOnUploadFiles(CodeTextHandler handler) { Store(m_onUploadFiles, handler); }
    void SetOnUploadStop(CodeTextHandler handler) { Store(m_onUploadStop, handler); }
    void SetOnCheckUpdate(StateValueTextHandler handler) { Store(m_onCheckUpdate, handler); }
    void SetOnDownloadUpdate(StateValueTextHandler handler) { Store(m_onDownloadUpdate, handler); }
    void SetOnHttpRequest(HttpRequestHandler handler) { Store(m_onHttpRequest, handler); }

    // Unsets every member function; the owner stays.
    void ClearHandlers()
    {
        // One lock covers the clearing of every slot, so a concurrent Forward sees each slot
        // either before or after the clearing.
        ObjectLock lock(*this);
        m_onReservedA = m_onReservedB = m_onReservedC = m_onReservedD = nullptr;
        m_onLogin = m_onCreateSheetPlan = m_onFindSheetPlan = m_onGetExamList = nullptr;
        m_onServerConnect = nullptr;
        m_onUploadStart = nullptr;
        m_onUploadFiles = m_onUploadStop = nullptr;
        m_onCheckUpdate = m_onDownloadUpdate = nullptr;
        m_onHttpRequest = nullptr;
    }

    // IThinOmbiClientExt
    STDMETHOD(OnReservedA)(LONG_PTR value) override { return Forward(m_onReservedA, value); }
    STDMETHOD(OnReservedB)(LONG_PTR value) override { return Forward(m_onReservedB, value); }
    STDMETHOD(OnReservedC)(LONG_PTR value) override { return Forward(m_onReservedC, value); }
    STDMETHOD(OnLogin)(IDataStruct* result) override { return Forward(m_onLogin, result); }
    STDMETHOD(OnReservedD)(LONG_PTR value) override { return Forward(m_onReservedD, value); }
    STDMETHOD(OnCreateSheetPlan)(IDataStruct* result) override { return Forward(m_onCreateSheetPlan, result); }
    STDMETHOD(OnFindSheetPlan)(IDataStruct* result) override { return Forward(m_onFindSheetPlan, result); }
    STDMETHOD(OnGetExamList)(IDataStruct* result) override { return Forward(m_onGetExamList, result); }
    STDMETHOD(on_server_connect)(int status) override { return Forward(m_onServerConnect, status); }
    STDMETHOD(OnUploadStart)(int status, BSTR taskId, BSTR url) override
    {
        return Forward(m_onUploadStart, status, taskId, url);
    }
    // The interface's errorCode and filePath arrive as CodeTextHandler's code and text.
    STDMETHOD(OnUploadFiles)(int errorCode, BSTR filePath) override
    {
        return Forward(m_onUploadFiles, errorCode, filePath);
    }
    STDMETHOD(OnUploadStop)(int code, BSTR text) override { return Forward(m_onUploadStop, code, text); }
    STDMETHOD(OnCheckUpdate)(int state, int version, BSTR name) override
    {
        return Forward(m_onCheckUpdate, state, version, name);
    }
    STDMETHOD(OnDownloadUpdate)(int state, int percent, BSTR path) override
    {
        return Forward(m_onDownloadUpdate, state, percent, path);
    }
    STDMETHOD(OnHttpRequest)(int reserved, BSTR module, BSTR action, IDataStruct* param) override
    {
        return Forward(m_onHttpRequest, reserved, module, action, param);
    }

private:
    // Store and Load wrap a single slot access in ObjectLock, the CComObjectRootEx lock of the
    // multi-threaded model. Pointer-to-member values can be wider than a machine word, so the lock
    // keeps them from being read half-written.
    template <class V>
    void Store(V& slot, V value)
    {
        ObjectLock lock(*this);
        slot = value;
    }

    template <class V>
    V Load(const V& slot)
    {
        ObjectLock lock(*this);
        return slot;
    }

    template <class Handler, class... Args>
    HRESULT Forward(const Handler& slot, Args... args)
    {
        // Owner and handler are copied under the lock, and the lock is released before the call.
        // The lock is then not held for the length of the owner's work, and other threads' calls
        // and setters do not wait behind it.
        T* owner = nullptr;
        Handler handler = nullptr;
        {
            ObjectLock lock(*this);
            owner = m_owner;
            handler = slot;
        }
        // Either one missing returns 0, which is S_OK, so the library sees success for an
        // operation that is not set.
        if (!owner || !handler)
            return 0;
        // Calls the member function on the owner through the copied pointer; this object holds no
        // reference that keeps the owner alive.
        return (owner->*handler)(args...);
    }

    // Non-owning pointer. Every slot starts null, so a fresh sink returns 0 for every operation
    // until it is set.
    T* m_owner = nullptr;
    ReservedHandler m_onReservedA = nullptr;
    ReservedHandler m_onReservedB = nullptr;
    ReservedHandler m_onReservedC = nullptr;
    RecordHandler m_onLogin = nullptr;
    ReservedHandler m_onReservedD = nullptr;
    RecordHandler m_onCreateSheetPlan = nullptr;
    RecordHandler m_onFindSheetPlan = nullptr;
    RecordHandler m_onGetExamList = nullptr;
    StatusHandler m_onServerConnect = nullptr;
    UploadStartHandler m_onUploadStart = nullptr;
    CodeTextHandler m_onUploadFiles = nullptr;
    CodeTextHandler m_onUploadStop = nullptr;
    StateValueTextHandler m_onCheckUpdate = nullptr;
    StateValueTextHandler m_onDownloadUpdate = nullptr;
    HttpRequestHandler m_onHttpRequest = nullptr;
};

// Owns the sink object: makes it with the owner set, and on destruction clears the owner and
// every member function before letting it go, so that a late call from the client library
// returns 0 without reaching the owner.
template <class T>
class CThinOmbiClientExtPtr {
public:
    // The sink type always uses IThinOmbiClientExt as its interface.
    typedef CThinOmbiClientExt<T, IThinOmbiClientExt> Sink;

    explicit CThinOmbiClientExtPtr(T* owner)
    {
        // CreateInstance returns the object with a reference count of 0; the AddRef gives this
        // holder its one reference, which Reset releases.
        CComObject<Sink>* created = nullptr;
        // On failure m_sink stays null, and operator->, Get and GetInterface then return null.
        if (SUCCEEDED(CComObject<Sink>::CreateInstance(&created)) && created) {
            created->AddRef();
            created->SetOwner(owner);
            m_sink = created;
        }
    }

    ~CThinOmbiClientExtPtr() { Reset(); }

    CThinOmbiClientExtPtr(const CThinOmbiClientExtPtr&) = delete;
    CThinOmbiClientExtPtr& operator=(const CThinOmbiClientExtPtr&) = delete;

    void Reset()
    {
        // m_sink is cleared first, so a second Reset, or the destructor after an explicit Reset,
        // does nothing.
        if (Sink* sink = m_sink) {
            m_sink = nullptr;
            sink->SetOwner(nullptr);
            sink->ClearHandlers();
            // Release goes through the interface. While the client library still holds a
            // reference, the object lives on with no owner and no handlers, answering 0.
            static_cast<IThinOmbiClientExt*>(sink)->Release();
        }
    }

    Sink* operator->() const { return m_sink; }
    Sink* Get() const { return m_sink; }
    // Implicit upcast to the interface base with no reference added, so a caller that keeps the
    // pointer must AddRef it.
    IThinOmbiClientExt* GetInterface() const { return m_sink; }

private:
    Sink* m_sink = nullptr;
};
