/*
 * Provides file-system helpers for the per-user cache: the cache folders under the roaming
 * application data, recursive folder creation, a few file queries, and the checks that keep a name
 * taken from an address inside one folder.
 */
#include "UtilDirectory/UtilDirectory.h"

#include <shlobj.h>

#include <QuarneBase/QuarneBaseApi.h>

#include "XLog.h"

namespace UtilDirectory {

namespace {

// assertLine carries the public getter's line, so a report points at that getter. The returned
// folder ends in a backslash, and the caller frees the BSTR.
HRESULT GetCacheDir(BSTR* folder, const wchar_t* leaf, int assertLine)
{
    if (!folder) {
        QuarneBase::AssertOut(L"UtilDirectory", assertLine, L"folder", L"null out pointer");
        return E_INVALIDARG;
    }
    wchar_t appData[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
    // For example, the leaf Photo gives <AppData>\Quarne\OmbiMarking\Photo\.
    const std::wstring path = std::wstring(appData) + L"\\Quarne\\OmbiMarking\\" + leaf + L"\\";
    CreateFolderPath(path);
    XLog(64, L"AppDir:%s", appData);
    *folder = SysAllocStringLen(path.c_str(), static_cast<UINT>(path.size()));
    return *folder ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

bool IsDirectory(const wchar_t* path)
{
    const DWORD attributes = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolderPath(const std::wstring& path)
{
    if (path.size() < 2)
        return false;
    std::wstring folder = path;
    if (folder.back() == L'\\')
        folder.pop_back();
    if (folder.size() <= 3)
        return IsDirectory(folder.c_str());
    if (IsDirectory(folder.c_str()))
        return true;
    const size_t separator = folder.rfind(L'\\');
    // A relative path with no backslash has no parent, so it fails.
    const std::wstring parent = separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
    if (parent.empty() || !CreateFolderPath(parent))
        return false;
    return CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
}

HRESULT GetCommonDir(BSTR* folder) { return GetCacheDir(folder, L"Common", __LINE__); }

HRESULT GetPhotoDir(BSTR* folder) { return GetCacheDir(folder, L"Photo", __LINE__); }

bool FileExists(const wchar_t* path) { return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

DWORD GetFileSizeLow(const wchar_t* path)
{
    WIN32_FIND_DATAW found = {};
    // Only the low 32 bits of the size are returned, and 0 also stands for a missing file.
    HANDLE search = path ? FindFirstFileW(path, &found) : INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    return found.nFileSizeLow;
}

int DeleteFilePath(const wchar_t* path)
{
    if (path)
        DeleteFileW(path);
    return 0;
}

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // Two dots in a row are refused anywhere, in a..b as well as in .., so no part can step up to
    // a parent.
    if (name.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
        // Separators, the drive colon and wildcard characters would leave the folder or make an
        // invalid name.
        if (wcschr(L"\\/:*?\"<>|", c))
            return false;
    }
    // A trailing dot or space is dropped by the file system, so the name would not be the one
    // that is checked.
    return name.back() != L'.' && name.back() != L' ';
}

std::wstring LastUrlComponent(const std::wstring& address)
{
    const size_t slash = address.rfind(L'/');
    // Only '/' separates components, so x/y/a.png gives a.png, and an address ending in '/' gives
    // empty text.
    return slash == std::wstring::npos ? address : address.substr(slash + 1);
}

}  // namespace UtilDirectory
