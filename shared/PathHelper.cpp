/*
 * Finds the folders of the running program, of the module holding this code, and the temporary and
 * all-users application-data folders, and splits paths into their parts. All work on narrow ANSI
 * paths with backslashes as separators. GetCommonAppDataDir also makes its folder when it is
 * missing and opens it to the Users group through GrantUsersFullAccess.
 */
#include "PathHelper.h"

#include <shlobj.h>
#include <stdlib.h>
#include <windows.h>

#include "FolderAccess.h"

namespace {

std::string ModuleFileName(HMODULE module)
{
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return std::string(path, length);
}

std::string UpToLastBackslash(const std::string& path)
{
    std::string::size_type slash = path.rfind('\\');
    if (slash == std::string::npos)
        return std::string();
    // The backslash is kept: "C:\a\b.exe" gives "C:\a\".
    return path.substr(0, slash + 1);
}

bool IsExistingDirectory(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string GetModulePath()
{
    return ModuleFileName(nullptr);
}

std::string GetModuleDir()
{
    return UpToLastBackslash(GetModulePath());
}

std::string GetModuleName()
{
    std::string path = GetModulePath();
    std::string::size_type slash = path.rfind('\\');
    if (slash == std::string::npos)
        return std::string();
    std::string::size_type dot = path.rfind('.');
    // A dot before the last backslash belongs to a folder name: "C:\a.b\prog" gives "prog", and
    // "C:\a\prog.exe" gives "prog" too.
    if (dot == std::string::npos || dot < slash)
        return path.substr(slash + 1);
    return path.substr(slash + 1, dot - slash - 1);
}

std::string GetCurrentModulePath()
{
    // This function's own address lies in the image of the module that holds it; the allocation
    // base of that memory region is the module's handle.
    void* self = reinterpret_cast<void*>(&GetCurrentModulePath);
    if (IsBadCodePtr(reinterpret_cast<FARPROC>(self)))
        return std::string();
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(self, &region, sizeof(region)) == 0 || !region.AllocationBase)
        return std::string();
    return ModuleFileName(static_cast<HMODULE>(region.AllocationBase));
}

std::string GetCurrentModuleName()
{
    std::string path = GetCurrentModulePath();
    std::string::size_type slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string GetCurrentModuleDir()
{
    return UpToLastBackslash(GetCurrentModulePath());
}

std::string GetTempDir()
{
    char path[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(MAX_PATH, path);
    // A result greater than the buffer size is the size that would have been needed, so a path too
    // long for the buffer gives an empty string.
    if (length == 0 || length > MAX_PATH)
        return std::string();
    return std::string(path, length);
}

std::string GetCommonAppDataDir()
{
    char path[MAX_PATH] = {};
    // TRUE lets the shell make the folder; when it still fails, "c:" stands in and becomes "c:\"
    // below.
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE))
        lstrcpynA(path, "c:", MAX_PATH);
    // The results of making the folder and of granting access are not checked; the path is
    // returned either way.
    if (!IsExistingDirectory(path)) {
        CreateDirectoryA(path, nullptr);
        GrantUsersFullAccess(path);
    }
    return std::string(path) + "\\";
}

std::string GetPathFileName(const std::string& path)
{
    std::string::size_type slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string GetFileExtension(const std::string& path)
{
    char extension[MAX_PATH] = {};
    // Null buffers with zero sizes skip the drive, folder and name parts, so only the extension is
    // filled.
    if (_splitpath_s(path.c_str(), nullptr, 0, nullptr, 0, nullptr, 0, extension, MAX_PATH) != 0)
        return std::string();
    return extension;
}
