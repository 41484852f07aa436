#pragma once

#include <windows.h>
#include <unknwn.h>

#include "CComThreadModel.h"

namespace atl {

// The reference count and the lock of a COM object. A class derives from it, from its
// interfaces and lists the interfaces in a COM map; CComObject adds IUnknown.
template <class ThreadModel>
class CComObjectRootEx {
public:
    typedef ThreadModel _ThreadModel;
    typedef CComCritSecLock<CComObjectRootEx> ObjectLock;

    CComObjectRootEx() = default;
    CComObjectRootEx(const CComObjectRootEx&) = delete;
    CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_refCount); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_refCount); }

    void Lock() { m_section.Lock(); }
    void Unlock() { m_section.Unlock(); }

    // Hooks run once after construction (a failure destroys the object) and once before
    // destruction.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // Keeps the object alive while FinalConstruct hands out and drops references to itself.
    void InternalFinalConstructAddRef() { InternalAddRef(); }
    void InternalFinalConstructRelease() { InternalRelease(); }

protected:
    LONG m_refCount = 0;

private:
    typename ThreadModel::AutoCriticalSection m_section;
};

}  // namespace atl

// The interface map of a class: QueryInterface answers IUnknown and every listed interface, in
// the order listed, and E_NOINTERFACE for anything else. The first entry is the object's
// identity, the pointer handed out for IUnknown.
//
//   BEGIN_COM_MAP(CMyObject)
//       COM_INTERFACE_ENTRY(IMyInterface)                  // IID from __uuidof
//       COM_INTERFACE_ENTRY_IID(IID_IMyOther, IMyOther)    // explicit IID
//   END_COM_MAP()
#define BEGIN_COM_MAP(theClass)                                                        \
public:                                                                                \
    HRESULT _InternalQueryInterface(REFIID comMapIid_, void** comMapObject_)           \
    {                                                                                  \
        if (!comMapObject_)                                                            \
            return E_POINTER;                                                          \
        *comMapObject_ = nullptr;                                                      \
        IUnknown* comMapIdentity_ = nullptr;                                           \
        IUnknown* comMapFound_ = nullptr;

#define COM_INTERFACE_ENTRY_IID(iid, itf)                                              \
        {                                                                              \
            itf* comMapEntry_ = static_cast<itf*>(this);                               \
            if (!comMapIdentity_)                                                      \
                comMapIdentity_ = comMapEntry_;                                        \
            if (!comMapFound_ && IsEqualIID(comMapIid_, iid)) {                        \
                comMapFound_ = comMapEntry_;                                           \
                *comMapObject_ = comMapEntry_;                                         \
            }                                                                          \
        }

#define COM_INTERFACE_ENTRY(itf) COM_INTERFACE_ENTRY_IID(__uuidof(itf), itf)

#define END_COM_MAP()                                                                  \
        if (!comMapFound_ && IsEqualIID(comMapIid_, IID_IUnknown)) {                   \
            comMapFound_ = comMapIdentity_;                                            \
            *comMapObject_ = comMapIdentity_;                                          \
        }                                                                              \
        if (!comMapFound_)                                                             \
            return E_NOINTERFACE;                                                      \
        comMapFound_->AddRef();                                                        \
        return S_OK;                                                                   \
    }
