/*
 * Prepares a print job's unpacking folder and lists its images, using only the wide Win32 find
 * calls. MakeEmpty deletes the contents depth first and creates the folder if it is missing. It
 * then checks afresh that the folder exists and is empty, and does not rely on what the deletion
 * reported. LabelImages collects the top-level PNG files and orders them with
 * LabelJob::SortByName.
 */
#include "LabelFolder.h"

#include <windows.h>

#include "LabelJob.h"
#include "ScopedHandles.h"

namespace LabelFolder {
namespace {

// The find calls list "." and ".." too; skipping them keeps DeleteContents from recursing into the
// folder itself or its parent.
bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Stops at the first entry that cannot be removed.
bool DeleteContents(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    ombi::ScopedFindHandle find(FindFirstFileW((folder + L"*").c_str(), &entry));
    // A folder that cannot be listed, such as one that does not exist, counts as nothing to
    // delete, so MakeEmpty goes on to create it.
    if (!find.IsValid())
        return true;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        const std::wstring path = folder + entry.cFileName;
        bool removed;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link is removed itself; what it points to is not the job's to empty.
            removed = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) != FALSE
                                                                         : DeleteFileW(path.c_str()) != FALSE;
        } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A sub-folder is removed only after its own contents are gone; a failure anywhere
            // below ends the whole walk with false.
            removed = DeleteContents(path + L"\\") && RemoveDirectoryW(path.c_str());
        } else {
            removed = DeleteFileW(path.c_str()) != FALSE;
        }
        if (!removed)
            return false;
    } while (FindNextFileW(find.Get(), &entry));
    return true;
}

bool IsEmpty(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    ombi::ScopedFindHandle find(FindFirstFileW((folder + L"*").c_str(), &entry));
    // Unlistable counts as empty here; in MakeEmpty the IsFolder test runs first, so a missing
    // folder never gets this far.
    if (!find.IsValid())
        return true;
    do {
        if (!IsDotEntry(entry.cFileName))
            return false;
    } while (FindNextFileW(find.Get(), &entry));
    return true;
}

bool HasPngExtension(const std::wstring& name)
{
    // A character must come before the extension, so a file named only ".png" is left out; case is
    // ignored, so "A.PNG" counts.
    return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".png") == 0;
}

}  // namespace

bool MakeEmpty(const std::wstring& folder)
{
    if (folder.empty() || folder.back() != L'\\')
        return false;
    // Its result is not used: the closing check decides, and it fails if anything was left behind.
    DeleteContents(folder);
    // When the folder already exists this call fails without effect.
    CreateDirectoryW(folder.c_str(), nullptr);
    return IsFolder(folder) && IsEmpty(folder);
}

std::vector<std::wstring> LabelImages(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW entry = {};
    ombi::ScopedFindHandle find(FindFirstFileW((folder + L"*.png").c_str(), &entry));
    if (!find.IsValid())
        return files;
    do {
        // "*.png" also matches longer extensions through short names; only ".png" counts.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasPngExtension(entry.cFileName))
            files.push_back(folder + entry.cFileName);
    } while (FindNextFileW(find.Get(), &entry));
    LabelJob::SortByName(files);
    return files;
}

}  // namespace LabelFolder
