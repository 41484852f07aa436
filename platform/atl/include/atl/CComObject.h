#pragma once

#include <windows.h>
#include <unknwn.h>

#include <climits>
#include <new>

#include "CComModule.h"

namespace atl {

// A creatable COM object over Base (a CComObjectRootEx with a COM map): adds IUnknown and holds
// the module's lock count for its whole life.
template <class Base>
class CComObject final : public Base {
public:
    CComObject() { CComModule::Instance().Lock(); }

    ~CComObject()
    {
        // A reference taken and dropped inside FinalRelease must not delete the object again.
        this->m_refCount = -(LONG_MAX / 2);
        this->FinalRelease();
        CComModule::Instance().Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }

    STDMETHOD_(ULONG, Release)() override
    {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        return this->_InternalQueryInterface(iid, object);
    }

    // Makes an object with a reference count of 0: the caller takes the first reference.
    // A failing FinalConstruct destroys it again and its result is returned.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** result)
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        CComObject<Base>* object = nullptr;
        try {
            object = new (std::nothrow) CComObject<Base>();
        } catch (const std::bad_alloc&) {
            object = nullptr;
        }
        if (!object)
            return E_OUTOFMEMORY;
        object->InternalFinalConstructAddRef();
        HRESULT hr = object->FinalConstruct();
        object->InternalFinalConstructRelease();
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        *result = object;
        return hr;
    }
};

}  // namespace atl
