// Reference counting and QueryInterface for the library's COM objects.
#pragma once

#include <tuple>

#include <windows.h>
#include <unknwn.h>

#include "LiveObjects.h"

namespace QuarneBase {

// Implements IUnknown over the listed interfaces (each with a __uuidof) and counts the object
// among the live objects. Objects start with one reference, which the creator hands out.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = Identity();
        } else {
            ((IsEqualIID(iid, __uuidof(Interfaces)) && (*object = static_cast<Interfaces*>(this))) || ...);
        }
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // The object's canonical IUnknown, the one QueryInterface(IID_IUnknown) gives.
    IUnknown* Identity() { return static_cast<First*>(this); }

protected:
    ComObject() { LiveObjects::Add(); }
    virtual ~ComObject() { LiveObjects::Remove(); }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    typedef std::tuple_element_t<0, std::tuple<Interfaces...>> First;

    volatile LONG m_references = 1;
};

// Creates an object of class T and queries it for iid; the creation reference is dropped, so a
// failed query leaves nothing behind.
template <class T>
HRESULT CreateAndQuery(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    T* created = new T();
    const HRESULT result = created->QueryInterface(iid, object);
    created->Release();
    return result;
}

}  // namespace QuarneBase
