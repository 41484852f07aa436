// One object of type T in a named, page-file-backed shared-memory block, mapped read-write.
#pragma once

#include <windows.h>

template <class T>
class CSharingMemory {
public:
    CSharingMemory() = default;
    ~CSharingMemory() { Close(); }
    CSharingMemory(const CSharingMemory&) = delete;
    CSharingMemory& operator=(const CSharingMemory&) = delete;

    // Creates (or opens) the block under the name and maps all of it. Any earlier block is closed
    // first; on failure nothing stays open.
    bool Map(const wchar_t* name)
    {
        if (!name)
            return false;
        Close();
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(T), name);
        if (!m_mapping)
            return false;
        m_view = static_cast<T*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(T)));
        if (!m_view) {
            Close();
            return false;
        }
        return true;
    }

    void Close()
    {
        if (m_view) {
            UnmapViewOfFile(m_view);
            m_view = nullptr;
        }
        if (m_mapping) {
            CloseHandle(m_mapping);
            m_mapping = nullptr;
        }
    }

    T* Get() const { return m_view; }
    T* operator->() const { return m_view; }
    bool IsMapped() const { return m_view != nullptr; }

private:
    HANDLE m_mapping = nullptr;
    T* m_view = nullptr;
};
