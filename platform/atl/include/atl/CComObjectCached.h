#pragma once

#include <windows.h>
#include <unknwn.h>

#include <climits>

#include "CComModule.h"

namespace atl {

// A COM object that its module keeps in a cache (a class factory): the cache's own reference
// does not hold the module's lock count, every reference handed out beyond it does.
template <class Base>
class CComObjectCached final : public Base {
public:
    ~CComObjectCached()
    {
        this->m_refCount = -(LONG_MAX / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() override
    {
        typename Base::ObjectLock lock(*this);
        ULONG count = this->InternalAddRef();
        if (count == 2)
            CComModule::Instance().Lock();
        return count;
    }

    STDMETHOD_(ULONG, Release)() override
    {
        ULONG count;
        {
            typename Base::ObjectLock lock(*this);
            count = this->InternalRelease();
            if (count == 1)
                CComModule::Instance().Unlock();
        }
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        return this->_InternalQueryInterface(iid, object);
    }
};

}  // namespace atl
