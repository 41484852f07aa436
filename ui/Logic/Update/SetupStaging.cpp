/*
 * Builds the per-user setup folder under local application data and copies a downloaded setup
 * program into it. PrivateSetupFolder only composes the path. CopySetupToPrivateFolder makes each
 * missing level through MakePrivateFolder, then copies the file there under its own name.
 */
#include "Update/SetupStaging.h"

#include <shlobj.h>

namespace {

const wchar_t* const kPrivateFolders[] = {L"Quarne", L"OmbiMarking", L"OmbiMarkingUpgrade"};

std::wstring LocalApplicationData()
{
    wchar_t folder[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE lets the system create the folder when missing; an empty result is treated
    // like a failure.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                folder)) ||
        !folder[0])
        return std::wstring();
    std::wstring path = folder;
    if (path.back() != L'\\')
        path += L'\\';
    return path;
}

// The private folder, each of its folders made when missing; "" with the error when one cannot be.
std::wstring MakePrivateFolder(DWORD* error)
{
    std::wstring folder = LocalApplicationData();
    if (folder.empty()) {
        *error = ERROR_PATH_NOT_FOUND;
        return folder;
    }
    for (const wchar_t* name : kPrivateFolders) {
        folder += name;
        // Levels are created in order, each inside the one before; an existing folder counts as
        // success, and any other error stops the loop and is reported.
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = GetLastError();
            return std::wstring();
        }
        folder += L'\\';
    }
    return folder;
}

}  // namespace

std::wstring PrivateSetupFolder()
{
    std::wstring folder = LocalApplicationData();
    if (folder.empty())
        return folder;
    for (const wchar_t* name : kPrivateFolders)
        folder += std::wstring(name) + L'\\';
    return folder;
}

std::wstring CopySetupToPrivateFolder(const std::wstring& downloadedPath, DWORD* error)
{
    DWORD failure = ERROR_SUCCESS;
    std::wstring copy;
    const std::wstring::size_type slash = downloadedPath.rfind(L'\\');
    // A path with no backslash, or one ending in a backslash, names no file: "setup.exe" and
    // "C:\dl\" both fail with ERROR_INVALID_NAME.
    if (slash == std::wstring::npos || slash + 1 == downloadedPath.size()) {
        failure = ERROR_INVALID_NAME;
    } else {
        const std::wstring folder = MakePrivateFolder(&failure);
        if (!folder.empty()) {
            copy = folder + downloadedPath.substr(slash + 1);
            // FALSE lets the copy overwrite an earlier copy of the same name.
            if (!CopyFileW(downloadedPath.c_str(), copy.c_str(), FALSE))
                failure = GetLastError();
        }
    }
    if (error)
        *error = failure;
    // The path is returned only on success; error may be null, and then the code is not reported.
    return failure == ERROR_SUCCESS ? copy : std::wstring();
}
