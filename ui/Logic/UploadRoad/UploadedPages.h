// Pages remembered during this run, by path and by the file's size and last write as they were
// when the page was noted: the pages that went up, and those that were not taken. A page that
// stayed in the scan folder (its backup failed, or none was made) is never offered again; a new
// page written under the same name is a new page.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include <base/lock.h>

class UploadedPages {
public:
    // Notes the file as it is now.
    void Add(const std::wstring& path);
    // True when the file is the one that went up under this path.
    bool Contains(const std::wstring& path);
    size_t Count();

private:
    struct Stamp {
        ULONGLONG size = 0;
        ULONGLONG written = 0;
        bool operator==(const Stamp& other) const { return size == other.size && written == other.written; }
    };
    static bool StampOf(const std::wstring& path, Stamp* stamp);

    base::Lock m_lock;
    std::map<std::wstring, Stamp> m_pages;
};
