/*
 * The IClassFactory that CComCoClass caches for a class. CreateInstance makes a new CComObject<T>
 * on each call and hands out the requested interface. LockServer moves the module lock count that
 * DllCanUnloadNow checks.
 */
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "CComModule.h"
#include "CComObject.h"
#include "CComObjectRootEx.h"

namespace atl {

// The class factory of T, a class made as CComObject<T>.
template <class T>
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY_IID(IID_IClassFactory, IClassFactory)
    END_COM_MAP()

    // The objects cannot be aggregated: any outer object is refused.
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        CComObject<T>* created = nullptr;
        HRESULT hr = CComObject<T>::CreateInstance(&created);
        if (FAILED(hr))
            return hr;
        // The new object starts with a count of 0. This reference keeps it alive through
        // QueryInterface, and the Release below deletes it when the interface is refused.
        created->AddRef();
        hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }

    STDMETHOD(LockServer)(BOOL lock) override
    {
        // Each LockServer(TRUE) needs a matching FALSE, or DllCanUnloadNow keeps answering
        // S_FALSE.
        if (lock)
            CComModule::Instance().Lock();
        else
            CComModule::Instance().Unlock();
        return S_OK;
    }
};

}  // namespace atl
