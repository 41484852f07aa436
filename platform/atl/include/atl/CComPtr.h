/*
 * Holds one counted reference to a COM interface and releases it when destroyed or replaced. Raw
 * pointers passed to the constructor or assignment gain a reference, while Attach and Detach move
 * a reference without changing its count.
 */
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>

namespace atl {

// Owns one counted reference to a COM interface.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    // The caller keeps its own reference; this object adds a separate one.
    CComPtr(T* other) noexcept : p(other)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other) noexcept
    {
        // AddRef comes before Attach releases the old pointer, so assigning the pointer already
        // held never drops its last reference.
        if (other)
            other->AddRef();
        Attach(other);
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other))
            Attach(other.Detach());
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T* operator->() const noexcept { return p; }
    bool operator!() const noexcept { return p == nullptr; }

    // The slot for an out parameter; a reference still held is released first.
    T** operator&() noexcept
    {
        Release();
        return &p;
    }

    void Release() noexcept
    {
        T* old = p;
        if (old) {
            // The member is cleared before Release runs, so code re-entered from that Release sees
            // no pointer here.
            p = nullptr;
            old->Release();
        }
    }

    // Takes over a reference that the caller owns.
    void Attach(T* other) noexcept
    {
        T* old = p;
        p = other;
        if (old)
            old->Release();
    }

    // Hands the reference over to the caller.
    T* Detach() noexcept
    {
        T* old = p;
        p = nullptr;
        return old;
    }

    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }

    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Holding nothing gives E_POINTER with *out already NULL.
        if (!p)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }

    T* p = nullptr;
};

}  // namespace atl
