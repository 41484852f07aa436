/*
 * Remembers pages by path with a stamp of their size and last-write time, read from the file
 * system on each call. Contains matches only while the file still has the stamp Add noted, so a
 * file rewritten under the same path no longer matches. The stamp is read before the lock is
 * taken.
 */
#include "UploadRoad/UploadedPages.h"

bool UploadedPages::StampOf(const std::wstring& path, Stamp* stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The two 32-bit halves join into one 64-bit value: high 1 and low 5 give 4294967301.
    stamp->size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
    return true;
}

void UploadedPages::Add(const std::wstring& path)
{
    Stamp stamp;
    // A page gone already needs no remembering: it cannot be offered again.
    if (!StampOf(path, &stamp))
        return;
    base::AutoLock hold(m_lock);
    // A second Add of the same path replaces the earlier stamp.
    m_pages[path] = stamp;
}

bool UploadedPages::Contains(const std::wstring& path)
{
    Stamp stamp;
    // A file that cannot be read now, such as one removed, is never reported as contained.
    if (!StampOf(path, &stamp))
        return false;
    base::AutoLock hold(m_lock);
    const auto found = m_pages.find(path);
    return found != m_pages.end() && found->second == stamp;
}

size_t UploadedPages::Count()
{
    base::AutoLock hold(m_lock);
    return m_pages.size();
}
