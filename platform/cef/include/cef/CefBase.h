// Reference counting for the browser library's objects: CefBaseRefCounted is the interface every
// shared object implements (IMPLEMENT_REFCOUNTING gives a thread-safe count), CefRefPtr holds one
// reference.
#pragma once

#include <windows.h>

#include <utility>

class CefBaseRefCounted {
public:
    virtual void AddRef() const = 0;
    // True when this was the last reference and the object is gone.
    virtual bool Release() const = 0;
    // True when exactly one reference exists.
    virtual bool HasOneRef() const = 0;

protected:
    // Protected, so holders cannot delete through this interface; objects end only through
    // Release.
    virtual ~CefBaseRefCounted() = default;
};

// The count behind IMPLEMENT_REFCOUNTING.
class CefRefCount {
public:
    void AddRef() const { InterlockedIncrement(&m_count); }
    // True only when the decrement reaches zero; IMPLEMENT_REFCOUNTING then deletes the object.
    bool Release() const { return InterlockedDecrement(&m_count) == 0; }
    // Exchanging 0 for 0 never changes the count, so this acts as an atomic read.
    bool HasOneRef() const { return InterlockedCompareExchange(&m_count, 0, 0) == 1; }

private:
    // Mutable so the const AddRef and Release can change it; it starts at zero, and the first
    // CefRefPtr that takes the object raises it to one.
    mutable LONG m_count = 0;
};

// Place it inside the class body. It ends in a private section, so members declared after it are
// private. Release deletes through the concrete class, because the base destructor is protected.
#define IMPLEMENT_REFCOUNTING(ClassName)                       \
public:                                                        \
    void AddRef() const override { m_refCount.AddRef(); }      \
    bool Release() const override                              \
    {                                                          \
        if (m_refCount.Release()) {                            \
            delete static_cast<const ClassName*>(this);        \
            return true;                                       \
        }                                                      \
        return false;                                          \
    }                                                          \
    bool HasOneRef() const override { return m_refCount.HasOneRef(); } \
                                                               \
private:                                                       \
    CefRefCount m_refCount

template <class T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    // Taking a raw pointer adds a reference, so an object fresh from new, with a count of zero, is
    // owned from here on.
    CefRefPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.m_p) {}
    template <class U>
    CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get())
    {
    }
    // Moves the reference without touching the count, leaving the source empty.
    CefRefPtr(CefRefPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CefRefPtr()
    {
        if (m_p)
            m_p->Release();
    }
    // Copy-and-swap: the by-value parameter already holds a reference to the new object and leaves
    // with the old pointer, releasing it in its destructor. Self-assignment therefore needs no
    // special case.
    CefRefPtr& operator=(CefRefPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Compares the pointers, not the objects they point to.
    bool operator==(const CefRefPtr& other) const { return m_p == other.m_p; }
    bool operator!=(const CefRefPtr& other) const { return m_p != other.m_p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
