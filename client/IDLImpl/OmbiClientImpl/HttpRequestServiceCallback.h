// The sink that the network library's request service calls with an answer, forwarding it to a
// member function of its owner. The owner can be cleared at any time: an answer that arrives
// afterwards does nothing, and clearing waits for an answer that is being handled.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <mutex>

#include <Cobrel/IHttpRequestService.h>
#include <atl/atl.h>

template <class T>
class CHttpRequestServiceCallback : public CComObjectRootEx<CComMultiThreadModel>,
                                    public IDispatchImpl<IHttpRequestServiceCallback> {
public:
    typedef HRESULT (T::*Handler)(LONG result, LONGLONG requestId, LONG httpStatus, LONG transferError, BSTR body);

    BEGIN_COM_MAP(CHttpRequestServiceCallback)
        COM_INTERFACE_ENTRY_IID(IID_IHttpRequestServiceCallback, IHttpRequestServiceCallback)
        COM_INTERFACE_ENTRY_IID(IID_IDispatch, IHttpRequestServiceCallback)
    END_COM_MAP()

    void SetOwner(T* owner, Handler handler)
    {
        ObjectLock hold(*this);
        m_owner = owner;
        m_handler = handler;
    }

    HRESULT STDMETHODCALLTYPE OnResponse(LONG result, LONGLONG requestId, LONG httpStatus, LONG transferError,
                                         BSTR body) override
    {
        ObjectLock hold(*this);
        if (!m_owner || !m_handler)
            return S_OK;
        return (m_owner->*m_handler)(result, requestId, httpStatus, transferError, body);
    }

private:
    T* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// Holds one callback object over its owner; made on first use. Destroying the holder clears the
// owner before letting the object go, so the network library may keep it as long as it likes.
template <class T>
class CHttpRequestServiceCallbackPtr {
public:
    typedef typename CHttpRequestServiceCallback<T>::Handler Handler;

    CHttpRequestServiceCallbackPtr(T* owner, Handler handler) : m_owner(owner), m_handler(handler) {}

    ~CHttpRequestServiceCallbackPtr()
    {
        if (m_callback) {
            m_callback->SetOwner(nullptr, nullptr);
            m_callback->Release();
        }
    }

    CHttpRequestServiceCallbackPtr(const CHttpRequestServiceCallbackPtr&) = delete;
    CHttpRequestServiceCallbackPtr& operator=(const CHttpRequestServiceCallbackPtr&) = delete;

    // The callback object (borrowed), or NULL when it cannot be made.
    IHttpRequestServiceCallback* Get()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_callback) {
            CComObject<CHttpRequestServiceCallback<T>>* made = nullptr;
            if (FAILED(CComObject<CHttpRequestServiceCallback<T>>::CreateInstance(&made)) || !made)
                return nullptr;
            made->AddRef();
            made->SetOwner(m_owner, m_handler);
            m_callback = made;
        }
        return m_callback;
    }

private:
    T* m_owner;
    Handler m_handler;
    std::mutex m_lock;
    CComObject<CHttpRequestServiceCallback<T>>* m_callback = nullptr;
};
