// Owns a kernel handle and closes it.
#pragma once

#include <windows.h>

namespace base {

// Holds a kernel handle that is closed on destruction or Reset; copying is deleted so two objects
// cannot close it.
class ScopedHandle
{
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() { Close(); }

    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Closes any handle held before taking the new one.
    void Reset(HANDLE handle)
    {
        Close();
        handle_ = handle;
    }

    // Gives up ownership without closing: the caller must close the returned handle.
    HANDLE Release()
    {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    void Close()
    {
        if (handle_)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

    HANDLE handle_ = nullptr;
};

}  // namespace base
