#include "FolderPins.h"

#include <new>

namespace {

bool IsPlainFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// "C:\a\b\" names the same folder as "C:\a\b", but a link named with a final backslash is
// followed by some systems before its attributes are read.
std::string WithoutFinalBackslash(std::string path)
{
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

}  // namespace

CFolderPins::Outcome CFolderPins::Hold(const std::string& folder)
{
    const std::string path = WithoutFinalBackslash(folder);
    // Others may go on reading and writing in the folder; renaming, moving or deleting it needs
    // delete access, which the handle does not share.
    HANDLE handle = CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kMissing : kFailed;
    }
    // The handle is the link itself where links are opened as such; the attributes by name tell
    // the same where the open follows a link to its target (Wine's symbolic links).
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(handle, &information) || !IsPlainFolder(information.dwFileAttributes) ||
        !IsPlainFolder(GetFileAttributesA(path.c_str()))) {
        CloseHandle(handle);
        return kNotPlain;
    }
    try {
        m_held.push_back(handle);
    } catch (const std::bad_alloc&) {
        CloseHandle(handle);
        return kFailed;
    }
    return kHeld;
}

CFolderPins::Outcome CFolderPins::HoldBelow(const std::string& root, const std::string& path)
{
    // Without a backslash, nothing of root is trusted.
    const std::string::size_type trusted = root.rfind('\\') + 1;
    if (path.compare(0, trusted, root, 0, trusted) != 0)
        return kFailed;
    try {
        return HoldEach(root.substr(0, trusted), path, trusted);
    } catch (const std::bad_alloc&) {
        return kFailed;
    }
}

CFolderPins::Outcome CFolderPins::HoldEach(std::string folder, const std::string& path, std::string::size_type start)
{
    while (start < path.size()) {
        std::string::size_type end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        // A doubled backslash names no folder of its own.
        if (end > start) {
            if (!folder.empty() && folder.back() != '\\')
                folder += '\\';
            folder.append(path, start, end - start);
            const Outcome outcome = Hold(folder);
            if (outcome != kHeld)
                return outcome;
        }
        start = end + 1;
    }
    return kHeld;
}

void CFolderPins::Release()
{
    for (HANDLE handle : m_held)
        CloseHandle(handle);
    m_held.clear();
}
