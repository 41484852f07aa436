// A smart pointer that holds one counted reference to any object with AddRef and Release
// (a RefCountedThreadSafe class or a COM interface).
#pragma once

#include <cstddef>
#include <utility>

namespace base {

template <class T>
class scoped_refptr
{
public:
    scoped_refptr() = default;
    scoped_refptr(std::nullptr_t) {}

    scoped_refptr(T* object) : ptr_(object)
    {
        if (ptr_)
            ptr_->AddRef();
    }

    scoped_refptr(const scoped_refptr& other) : scoped_refptr(other.ptr_) {}

    scoped_refptr(scoped_refptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }

    template <class U>
    scoped_refptr(const scoped_refptr<U>& other) : scoped_refptr(other.get())
    {
    }

    ~scoped_refptr()
    {
        if (ptr_)
            ptr_->Release();
    }

    scoped_refptr& operator=(T* object)
    {
        // AddRef first so that assigning the held object to itself is safe.
        if (object)
            object->AddRef();
        T* old = ptr_;
        ptr_ = object;
        if (old)
            old->Release();
        return *this;
    }

    scoped_refptr& operator=(const scoped_refptr& other) { return *this = other.ptr_; }

    scoped_refptr& operator=(scoped_refptr&& other) noexcept
    {
        scoped_refptr moved(std::move(other));
        std::swap(ptr_, moved.ptr_);
        return *this;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    operator T*() const { return ptr_; }

private:
    T* ptr_ = nullptr;
};

}  // namespace base
