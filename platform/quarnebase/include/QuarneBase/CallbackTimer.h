// Timer sinks that forward each tick to a member function of their owner.
#pragma once

#include <new>

#include <windows.h>

#include "ICallbackTimer.h"

namespace QuarneBase {

// A counted ICallbackTimer object over an owner. The owner clears itself (SetOwner(nullptr)) before
// it goes away; a tick that arrives later does nothing. Clearing waits for a tick that is running
// on another thread, so once it returns the owner is never called again.
template <class Owner, class Interface = ICallbackTimer>
class CCallbackTimer final : public Interface {
public:
    typedef HRESULT (Owner::*Callback)(ULONG timerId, ULONG_PTR userData, ULONG tickCount);

    // Returns the object with one reference, or null when memory runs out.
    static CCallbackTimer* Create(Owner* owner = nullptr, Callback callback = nullptr)
    {
        return new (std::nothrow) CCallbackTimer(owner, callback);
    }

    void SetOwner(Owner* owner)
    {
        EnterCriticalSection(&m_lock);
        m_owner = owner;
        LeaveCriticalSection(&m_lock);
    }

    void SetCallback(Callback callback)
    {
        EnterCriticalSection(&m_lock);
        m_callback = callback;
        LeaveCriticalSection(&m_lock);
    }

    void ClearOwner() { SetOwner(nullptr); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE OnTimer(ULONG timerId, ULONG_PTR userData, ULONG tickCount) override
    {
        HRESULT result = S_FALSE;
        EnterCriticalSection(&m_lock);
        if (m_owner && m_callback)
            result = (m_owner->*m_callback)(timerId, userData, tickCount);
        LeaveCriticalSection(&m_lock);
        return result;
    }

private:
    CCallbackTimer(Owner* owner, Callback callback) : m_owner(owner), m_callback(callback)
    {
        InitializeCriticalSection(&m_lock);
    }
    ~CCallbackTimer() { DeleteCriticalSection(&m_lock); }

    CCallbackTimer(const CCallbackTimer&) = delete;
    CCallbackTimer& operator=(const CCallbackTimer&) = delete;

    LONG m_references = 1;
    CRITICAL_SECTION m_lock;
    Owner* m_owner;
    Callback m_callback;
};

// Holds one CCallbackTimer object for an owner, usually as a member of the owner. Reset and the
// destructor clear the owner pointer before releasing, so the library's timer table may keep the
// object alive longer without ever reaching a destroyed owner.
template <class Owner>
class CCallbackTimerPtr {
public:
    typedef CCallbackTimer<Owner, ICallbackTimer> TimerObject;
    typedef typename TimerObject::Callback Callback;

    CCallbackTimerPtr() = default;
    explicit CCallbackTimerPtr(Owner* owner, Callback callback = nullptr) { Create(owner, callback); }
    ~CCallbackTimerPtr() { Reset(); }

    CCallbackTimerPtr(const CCallbackTimerPtr&) = delete;
    CCallbackTimerPtr& operator=(const CCallbackTimerPtr&) = delete;

    // Replaces the held object with a new one; E_OUTOFMEMORY leaves the holder empty.
    HRESULT Create(Owner* owner, Callback callback = nullptr)
    {
        Reset();
        m_timer = TimerObject::Create(owner, callback);
        return m_timer ? S_OK : E_OUTOFMEMORY;
    }

    void Reset()
    {
        if (m_timer) {
            m_timer->ClearOwner();
            m_timer->Release();
            m_timer = nullptr;
        }
    }

    TimerObject* Get() const { return m_timer; }
    TimerObject* operator->() const { return m_timer; }
    explicit operator bool() const { return m_timer != nullptr; }

private:
    TimerObject* m_timer = nullptr;
};

}  // namespace QuarneBase
