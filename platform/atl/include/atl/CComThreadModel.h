#pragma once

#include <windows.h>

namespace atl {

// A critical section that lives exactly as long as its owner.
class CComAutoCriticalSection {
public:
    CComAutoCriticalSection() { InitializeCriticalSection(&m_section); }
    ~CComAutoCriticalSection() { DeleteCriticalSection(&m_section); }
    CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
    CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

// Holds any object with Lock() and Unlock() locked for one scope.
template <class TLock>
class CComCritSecLock {
public:
    explicit CComCritSecLock(TLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CComCritSecLock() { m_lock.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    TLock& m_lock;
};

// Counting and locking for objects that any thread may call.
struct CComMultiThreadModel {
    static ULONG Increment(LONG* value) { return static_cast<ULONG>(InterlockedIncrement(value)); }
    static ULONG Decrement(LONG* value) { return static_cast<ULONG>(InterlockedDecrement(value)); }
    typedef CComAutoCriticalSection AutoCriticalSection;
};

}  // namespace atl
