// The download service's completion sink for an owner object: a COM object that implements
// IDownloadServiceCallback by calling a member function of its owner, and the holder that owns
// it. The service calls the sink on its own threads and may hold it longer than the owner lives,
// so the owner and the target are read and used under the object's lock, and the holder cuts the
// link before it lets the sink go: a completion that arrives afterwards ends in the sink.
//
// The target runs under that lock: it must be short and must not wait for the owner's thread (the
// avatar control only posts the result to its UI thread).
#pragma once

#include <atl/atl.h>
#include <atl/IDispatchImpl.h>

#include <Cobrel/IDownloadService.h>

template <class T, class I = IDownloadServiceCallback>
class CDownloadServiceCallback : public CComObjectRootEx<CComMultiThreadModel>, public atl::IDispatchImpl<I> {
public:
    typedef HRESULT (T::*Target)(LONG error, LONGLONG cookie, BSTR url, BSTR localPath);

    BEGIN_COM_MAP(CDownloadServiceCallback)
        COM_INTERFACE_ENTRY_IID(IID_IDownloadServiceCallback, I)
        COM_INTERFACE_ENTRY_IID(IID_IDispatch, I)
    END_COM_MAP()

    void SetOwner(T* owner)
    {
        ObjectLock lock(*this);
        m_owner = owner;
    }
    T* GetOwner()
    {
        ObjectLock lock(*this);
        return m_owner;
    }
    void SetTarget(Target target)
    {
        ObjectLock lock(*this);
        m_target = target;
    }
    // Clears owner and target; waits for a call in progress to return.
    void CutLink()
    {
        ObjectLock lock(*this);
        m_owner = nullptr;
        m_target = nullptr;
    }

    STDMETHOD(OnDownloadFinished)(LONG error, LONGLONG cookie, BSTR url, BSTR localPath) override
    {
        ObjectLock lock(*this);
        if (!m_owner || !m_target)
            return 0;
        return (m_owner->*m_target)(error, cookie, url, localPath);
    }

private:
    T* m_owner = nullptr;
    Target m_target = nullptr;
};

// Owns one sink made for the owner; the destructor cuts the link, then releases the reference.
template <class T>
class CDownloadServiceCallbackPtr : public CComPtr<CDownloadServiceCallback<T>> {
public:
    typedef CDownloadServiceCallback<T> Sink;

    explicit CDownloadServiceCallbackPtr(T* owner)
    {
        CComObject<Sink>* created = nullptr;
        if (SUCCEEDED(CComObject<Sink>::CreateInstance(&created)) && created) {
            this->p = created;
            created->AddRef();
            created->SetOwner(owner);
        }
    }

    ~CDownloadServiceCallbackPtr()
    {
        if (this->p)
            this->p->CutLink();
    }

    CDownloadServiceCallbackPtr(const CDownloadServiceCallbackPtr&) = delete;
    CDownloadServiceCallbackPtr& operator=(const CDownloadServiceCallbackPtr&) = delete;

    IDownloadServiceCallback* GetInterface() const { return this->p; }
};
