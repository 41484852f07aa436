#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>

#include "CComClassFactory.h"
#include "CComObjectCached.h"

namespace atl {

// Makes T (a CComObjectRootEx with a COM map) a creatable class with the class id *clsid, for
// CComModule::GetClassObject.
template <class T, const CLSID* clsid>
class CComCoClass {
public:
    static const CLSID& WINAPI GetObjectCLSID() { return *clsid; }

    // The class's one factory, made on first use and kept until the module unloads.
    static HRESULT WINAPI GetClassObject(REFIID iid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        static FactoryCache cache;
        if (!cache.factory)
            return E_OUTOFMEMORY;
        return cache.factory->QueryInterface(iid, object);
    }

private:
    typedef CComObjectCached<CComClassFactory<T>> Factory;

    struct FactoryCache {
        FactoryCache()
        {
            try {
                factory = new (std::nothrow) Factory();
            } catch (const std::bad_alloc&) {
                factory = nullptr;
            }
            if (factory)
                factory->AddRef();
        }
        ~FactoryCache()
        {
            if (factory)
                factory->Release();
        }
        FactoryCache(const FactoryCache&) = delete;
        FactoryCache& operator=(const FactoryCache&) = delete;

        Factory* factory = nullptr;
    };
};

}  // namespace atl
