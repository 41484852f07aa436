// A thread-safe reference count for classes that are shared between threads.
//
//   class Job : public base::RefCountedThreadSafe<Job> { ... };
//
// The object deletes itself when the last reference is released; its destructor should be
// private or protected with RefCountedThreadSafe<Job> as a friend.
#pragma once

#include <windows.h>

namespace base {

template <class T>
class RefCountedThreadSafe
{
public:
    void AddRef() const { InterlockedIncrement(&count_); }

    void Release() const
    {
        if (InterlockedDecrement(&count_) == 0)
            delete static_cast<const T*>(this);
    }

    // True when the caller holds the only reference.
    bool HasOneRef() const { return InterlockedCompareExchange(&count_, 0, 0) == 1; }

protected:
    RefCountedThreadSafe() = default;
    ~RefCountedThreadSafe() = default;

private:
    RefCountedThreadSafe(const RefCountedThreadSafe&) = delete;
    RefCountedThreadSafe& operator=(const RefCountedThreadSafe&) = delete;

    mutable LONG count_ = 0;
};

}  // namespace base
