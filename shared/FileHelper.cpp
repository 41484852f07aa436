#include "FileHelper.h"

#include <windows.h>

#include <cstring>

#include "FolderAccess.h"
#include "FolderPins.h"
#include "ScopedHandles.h"

namespace {

using ombi::ScopedFindHandle;

bool IsDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool IsExistingDirectory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the folder before every backslash after the first (the drive's root), in order. False
// at the first folder that neither could be made nor existed; later ones are not tried.
bool CreateParentDirectories(const std::string& path)
{
    std::string::size_type slash = path.find('\\');
    if (slash == std::string::npos)
        return true;
    for (slash = path.find('\\', slash + 1); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (!CreateDirectoryA(parent.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

}  // namespace

bool CreateDirectoryRecursive(const std::string& path)
{
    CreateParentDirectories(path);
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    // "Already exists" also answers for a file of that name, which is no folder.
    return GetLastError() == ERROR_ALREADY_EXISTS && IsExistingDirectory(path);
}

bool CreateDirectoryRecursive(const std::string& path, bool grantUsersAccess)
{
    if (!grantUsersAccess)
        return CreateDirectoryRecursive(path);
    bool parentsExist = CreateParentDirectories(path);
    bool granted = GrantUsersFullAccess(path);
    return parentsExist && granted;
}

bool DeleteDirectoryContents(const std::string& folder)
{
    // An empty name would list the root of the current drive.
    if (folder.empty())
        return false;
    // Held while it is emptied, so that it cannot be swapped for a link meanwhile. A folder that
    // is a link is not emptied at all: what it leads to is not ours.
    CFolderPins held;
    switch (held.Hold(folder)) {
    case CFolderPins::kHeld:
        break;
    case CFolderPins::kMissing:
        return true;
    default:
        return false;
    }

    WIN32_FIND_DATAA entry = {};
    ScopedFindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &entry));
    if (!find.IsValid())
        return true;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        std::string path = folder + "\\" + entry.cFileName;
        bool removed;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or folder link is removed itself; what it points to is not ours to empty.
            removed = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? RemoveDirectoryA(path.c_str()) != FALSE
                                                                             : DeleteDirectory(path);
        } else {
            removed = DeleteFileA(path.c_str()) != FALSE;
        }
        if (!removed)
            return false;
    } while (FindNextFileA(find.Get(), &entry));
    return true;
}

bool DeleteDirectory(const std::string& folder)
{
    if (!DeleteDirectoryContents(folder))
        return false;
    return RemoveDirectoryA(folder.c_str()) != FALSE;
}

namespace {

// Holds every folder between root and folder's parent, then does the work on folder.
bool BelowRoot(const std::string& root, const std::string& folder, bool (*work)(const std::string&))
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    const std::string::size_type slash = path.rfind('\\');
    if (path.empty() || slash == std::string::npos)
        return false;
    CFolderPins way;
    switch (way.HoldBelow(root, path.substr(0, slash + 1))) {
    case CFolderPins::kHeld:
        return work(path);
    case CFolderPins::kMissing:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool DeleteDirectoryContentsBelow(const std::string& root, const std::string& folder)
{
    return BelowRoot(root, folder, &DeleteDirectoryContents);
}

bool DeleteDirectoryBelow(const std::string& root, const std::string& folder)
{
    return BelowRoot(root, folder, &DeleteDirectory);
}

bool IsDirectoryEmpty(const std::string& folder)
{
    WIN32_FIND_DATAA entry = {};
    ScopedFindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &entry));
    if (!find.IsValid())
        return true;
    do {
        if (!IsDotEntry(entry.cFileName))
            return false;
    } while (FindNextFileA(find.Get(), &entry));
    return true;
}

bool FindFilesByExtension(const std::string& folder, const std::string& extension, std::vector<std::string>& files)
{
    if (folder.empty() || extension.empty())
        return false;
    WIN32_FIND_DATAA entry = {};
    ScopedFindHandle find(FindFirstFileA((folder + "\\*." + extension).c_str(), &entry));
    if (!find.IsValid())
        return true;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotEntry(entry.cFileName))
            continue;
        files.push_back(folder + "\\" + entry.cFileName);
    } while (FindNextFileA(find.Get(), &entry));
    return true;
}

bool FileIsPresent(const std::string& path)
{
    WIN32_FIND_DATAA entry = {};
    ScopedFindHandle find(FindFirstFileA(path.c_str(), &entry));
    return find.IsValid();
}

bool DeleteFileIfExists(const std::string& path)
{
    if (!FileIsPresent(path))
        return false;
    return DeleteFileA(path.c_str()) != FALSE;
}

bool CopyFileTo(const std::string& existingPath, const std::string& newPath, bool failIfExists)
{
    return CopyFileA(existingPath.c_str(), newPath.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

long long GetFileSize64(const std::wstring& path)
{
    WIN32_FIND_DATAW entry = {};
    ScopedFindHandle find(FindFirstFileW(path.c_str(), &entry));
    if (!find.IsValid())
        return -1;
    return (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

long long GetFileSize64A(const std::string& path)
{
    WIN32_FIND_DATAA entry = {};
    ScopedFindHandle find(FindFirstFileA(path.c_str(), &entry));
    if (!find.IsValid())
        return -1;
    return (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}
