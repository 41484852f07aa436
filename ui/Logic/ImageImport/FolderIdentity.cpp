/*
 * Tells whether two paths name the same folder by opening each one and comparing the volume serial
 * number and file index that the system reports. These numbers agree for every spelling of one
 * folder. When either path cannot be opened, IsSameFolder falls back to comparing the full paths
 * as text, ignoring case and trailing separators.
 */
#include "ImageImport/FolderIdentity.h"

#include <wchar.h>

#include <vector>

#include "ScopedHandles.h"

namespace {

std::wstring FullPathWithoutTrailingSlash(const std::wstring& path)
{
    // The first call, with no buffer, returns the length including the terminator, and the second
    // returns the length without it. A zero result or one above size keeps the path as given.
    // After the trimming below, "C:\scans\" becomes "C:\scans".
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full = path;
    if (size > 0) {
        std::vector<wchar_t> buffer(size + 1);
        const DWORD written = GetFullPathNameW(path.c_str(), size + 1, buffer.data(), nullptr);
        if (written > 0 && written <= size)
            full.assign(buffer.data(), written);
    }
    // "C:\" keeps its backslash.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

}  // namespace

bool CFolderIdentity::Read(const std::wstring& folder, CFolderIdentity* identity)
{
    if (folder.empty())
        return false;
    // Backup semantics: a folder can only be opened that way. No access is asked for, so a folder
    // that others hold open is read all the same.
    ombi::ScopedFileHandle handle(CreateFileW(folder.c_str(), 0,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.IsValid())
        return false;
    BY_HANDLE_FILE_INFORMATION information = {};
    // The directory attribute is checked because this call also opens plain files.
    if (!GetFileInformationByHandle(handle.Get(), &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // identity is only written when the read succeeds.
    identity->m_volumeSerial = information.dwVolumeSerialNumber;
    identity->m_indexHigh = information.nFileIndexHigh;
    identity->m_indexLow = information.nFileIndexLow;
    return true;
}

bool CFolderIdentity::IsSameFolder(const std::wstring& first, const std::wstring& second)
{
    CFolderIdentity firstIdentity;
    CFolderIdentity secondIdentity;
    if (Read(first, &firstIdentity) && Read(second, &secondIdentity))
        return firstIdentity == secondIdentity;
    if (first.empty() || second.empty())
        return false;
    return _wcsicmp(FullPathWithoutTrailingSlash(first).c_str(), FullPathWithoutTrailingSlash(second).c_str()) == 0;
}

bool CFolderIdentity::operator==(const CFolderIdentity& other) const
{
    return m_volumeSerial == other.m_volumeSerial && m_indexHigh == other.m_indexHigh &&
           m_indexLow == other.m_indexLow;
}
