// A mutual-exclusion lock over a critical section, and its scoped holder.
#pragma once

#include <windows.h>

namespace base {

// A Win32 critical section is recursive: the thread holding it may Acquire again and must Release
// once for each Acquire.
class Lock
{
public:
    Lock() { InitializeCriticalSection(&section_); }
    ~Lock() { DeleteCriticalSection(&section_); }

    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Acquire() { EnterCriticalSection(&section_); }
    void Release() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

class AutoLock
{
public:
    // Acquires for this object's scope; the Lock must outlive it.
    explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
    ~AutoLock() { lock_.Release(); }

    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    Lock& lock_;
};

}  // namespace base
