// Owners for the raw handles and heap blocks the helpers work with; each frees its resource on
// every path out of a function.
#pragma once

#include <windows.h>

namespace ombi {

// A search handle of FindFirstFile; INVALID_HANDLE_VALUE means none.
class ScopedFindHandle {
public:
    explicit ScopedFindHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~ScopedFindHandle()
    {
        if (IsValid())
            FindClose(m_handle);
    }
    ScopedFindHandle(const ScopedFindHandle&) = delete;
    ScopedFindHandle& operator=(const ScopedFindHandle&) = delete;

    bool IsValid() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

// A file or device handle of CreateFile; INVALID_HANDLE_VALUE means none.
class ScopedFileHandle {
public:
    explicit ScopedFileHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~ScopedFileHandle()
    {
        if (IsValid())
            CloseHandle(m_handle);
    }
    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;

    bool IsValid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

// A zero-filled block on the process heap.
class ScopedHeapBlock {
public:
    explicit ScopedHeapBlock(SIZE_T bytes) noexcept
        : m_block(bytes ? HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes) : nullptr)
    {
    }
    ~ScopedHeapBlock()
    {
        if (m_block)
            HeapFree(GetProcessHeap(), 0, m_block);
    }
    ScopedHeapBlock(const ScopedHeapBlock&) = delete;
    ScopedHeapBlock& operator=(const ScopedHeapBlock&) = delete;

    bool IsValid() const noexcept { return m_block != nullptr; }
    void* Get() const noexcept { return m_block; }
    template <class T>
    T* As() const noexcept
    {
        return static_cast<T*>(m_block);
    }

private:
    void* m_block;
};

// A module reference taken with LoadLibrary.
class ScopedLibrary {
public:
    explicit ScopedLibrary(const char* name) noexcept : m_module(LoadLibraryA(name)) {}
    ~ScopedLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

    template <class Function>
    Function Find(const char* exportName) const noexcept
    {
        if (!m_module)
            return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, exportName)));
    }

private:
    HMODULE m_module;
};

}  // namespace ombi
