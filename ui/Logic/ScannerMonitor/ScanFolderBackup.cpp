/*
 * Moves the scan folder's contents into a new folder under the backup folder, named from the local
 * time to the second. Run copies the whole scan folder with one shell copy. RemoveCopiedEntries
 * then deletes each original whose copy exists with the same size, except the paths given to
 * KeepInPlace, and removes emptied sub-folders. RunFiles instead copies, one by one, the listed
 * files that still exist plus the scan folder's top-level files that are not jpg, jpeg or tmp,
 * deleting each source only once its copy matches in size. Both refuse a backup folder that is the
 * scan folder or lies inside it, both take a free destination name from FreePath, and
 * m_destination is set only when one succeeds.
 */
#include "ScannerMonitor/ScanFolderBackup.h"

#include <shellapi.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "XLog.h"

namespace {

std::wstring WithoutTrailingSlash(std::wstring folder)
{
    // The size check keeps a drive root whole: "D:\scan\\" becomes "D:\scan", while "C:\" stays
    // "C:\".
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

bool FolderHasEntries(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    // A folder that cannot be listed reads as empty, just like one holding only "." and "..".
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        if (!IsDotEntry(entry.cFileName))
            found = true;
    } while (!found && FindNextFileW(find, &entry));
    FindClose(find);
    return found;
}

// A list of one path for the shell, in the ANSI code page and ending in two NULs.
std::vector<char> ShellPathList(const std::wstring& path)
{
    // With a length of -1 the size includes the terminating NUL, and the one extra element
    // supplies the second NUL; if conversion fails the list is just two NULs.
    const int size = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> list(size > 0 ? size + 1 : 2, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, list.data(), size, nullptr, nullptr);
    return list;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A file of the scan folder that is no page and no page still being written.
bool IsOtherFile(const std::wstring& name)
{
    // A name with no dot counts as another file: "readme" is one, while "page.JPG" and "x.tmp" are
    // not, since the comparisons ignore case.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return true;
    const std::wstring extension = name.substr(dot + 1);
    return _wcsicmp(extension.c_str(), L"jpg") != 0 && _wcsicmp(extension.c_str(), L"jpeg") != 0 &&
           _wcsicmp(extension.c_str(), L"tmp") != 0;
}

// The path made whole (".", ".." and "/" resolved), without a trailing "\", in lower case.
std::wstring ComparablePath(const std::wstring& path)
{
    std::wstring full = path;
    // The size query includes the terminator and the second call returns the length without it, so
    // written <= size confirms the result fit; on any failure the path is compared as given.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
        std::vector<wchar_t> buffer(size + 1, L'\0');
        const DWORD written = GetFullPathNameW(path.c_str(), size + 1, buffer.data(), nullptr);
        if (written > 0 && written <= size)
            full.assign(buffer.data(), written);
    }
    full = WithoutTrailingSlash(full);
    // Lower-casing makes the comparison case-insensitive. Short names and junctions are not
    // resolved here.
    if (!full.empty())
        CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
    return full;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The path itself when nothing lies there yet, else the first free "<name>(n)<extension>" beside it.
std::wstring FreePath(const std::wstring& path, bool isFolder)
{
    if (!Exists(path))
        return path;
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.rfind(L'.');
    // A folder is never split at a dot, and neither is a dot before the last slash: "D:\a.b\page"
    // becomes "D:\a.b\page(1)", while a taken "D:\x\p.jpg" becomes "p(1).jpg", then "p(2).jpg".
    const bool hasExtension = !isFolder && dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    const std::wstring stem = hasExtension ? path.substr(0, dot) : path;
    const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
    // The loop has no upper bound; it ends at the first candidate that does not exist.
    for (int n = 1;; ++n) {
        const std::wstring candidate = stem + L"(" + std::to_wstring(n) + L")" + extension;
        if (!Exists(candidate))
            return candidate;
    }
}

long long SizeOf(const WIN32_FIND_DATAW& entry)
{
    return (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

// The path as the kept set holds it.
std::wstring KeptForm(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    // Only the parent part loses its trailing slashes, so this matches folder + "\" + name as
    // RemoveCopiedEntries builds it. Kept paths must otherwise be spelled the same way, as nothing
    // else is normalized.
    std::wstring form = slash == std::wstring::npos
                            ? path
                            : WithoutTrailingSlash(path.substr(0, slash)) + L"\\" + path.substr(slash + 1);
    if (!form.empty())
        CharLowerBuffW(&form[0], static_cast<DWORD>(form.size()));
    return form;
}

}  // namespace

CScanFolderBackup::CScanFolderBackup(const std::wstring& scanFolder, const std::wstring& backupFolder)
    : m_scanFolder(WithoutTrailingSlash(scanFolder)), m_backupFolder(WithoutTrailingSlash(backupFolder))
{
}

bool CScanFolderBackup::IsSameOrInside(const std::wstring& path, const std::wstring& folder)
{
    if (path.empty() || folder.empty())
        return false;
    const std::wstring whole = ComparablePath(path);
    const std::wstring container = ComparablePath(folder);
    if (whole == container)
        return true;
    // The container ends in "\" only when it is a root such as "c:\". The separator keeps
    // "d:\scan2" from counting as inside "d:\scan".
    const std::wstring prefix = container.back() == L'\\' ? container : container + L"\\";
    return whole.compare(0, prefix.size(), prefix) == 0;
}

std::wstring CScanFolderBackup::FolderNameFor(const SYSTEMTIME& time)
{
    wchar_t name[64] = {};
    // Every field is zero-padded to a fixed width, a month of 3 giving "03", so the names sort in
    // time order.
    _snwprintf(name, 63, L"%.4d-%.2d-%.2d-%.2d-%.2d-%.2d", time.wYear, time.wMonth, time.wDay, time.wHour,
               time.wMinute, time.wSecond);
    return name;
}

void CScanFolderBackup::KeepInPlace(const std::set<std::wstring>& paths)
{
    // This replaces any earlier set. Only Run consults it; RunFiles does not.
    m_kept.clear();
    for (const std::wstring& path : paths)
        m_kept.insert(KeptForm(path));
}

HRESULT CScanFolderBackup::Run()
{
    // S_FALSE means there was nothing to do. An empty or unlistable scan folder is treated the
    // same way below.
    if (m_scanFolder.empty() || m_backupFolder.empty())
        return S_FALSE;
    if (!FolderHasEntries(m_scanFolder)) {
        XLog(64, L"源目录文件夹下没有文件可备份！\r\n");
        return S_FALSE;
    }
    // A backup inside the scan folder would be copied into itself and then emptied with it.
    if (IsSameOrInside(m_backupFolder, m_scanFolder)) {
        XLog(64, L"备份目录位于扫描目录之内，不备份也不清空扫描目录：%s", m_backupFolder.c_str());
        return E_FAIL;
    }

    const std::wstring destination = DatedDestination();
    // The destination does not exist yet (DatedDestination picked a free name), so the copied
    // folder takes that name.
    std::vector<char> from = ShellPathList(m_scanFolder);
    std::vector<char> to = ShellPathList(destination);
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_COPY;
    operation.pFrom = from.data();
    operation.pTo = to.data();
    // Silent: the copy runs on worker threads too, where a dialog would wait for nobody.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_NOERRORUI;
    const int result = SHFileOperationA(&operation);
    // A shell copy to a place that cannot hold a folder (a plain file in its way) may report
    // success and copy nothing.
    if (result != 0 || operation.fAnyOperationsAborted || !IsFolder(destination)) {
        XLog(64, L"备份失败！\r\n");
        return E_FAIL;
    }
    XLog(32, L"备份文件成功");
    m_destination = destination;
    // Only originals matching their copies are removed; anything else stays in the scan folder.
    RemoveCopiedEntries(m_scanFolder, destination);
    return S_OK;
}

void CScanFolderBackup::RemoveCopiedEntries(const std::wstring& folder, const std::wstring& copyFolder) const
{
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!IsDotEntry(entry.cFileName))
            entries.push_back(entry);
    } while (FindNextFileW(find, &entry));
    FindClose(find);

    for (const WIN32_FIND_DATAW& item : entries) {
        const std::wstring path = folder + L"\\" + item.cFileName;
        const std::wstring copy = copyFolder + L"\\" + item.cFileName;
        if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and other reparse-point folders are not entered, so nothing behind them is
            // deleted. RemoveDirectoryW then succeeds only for a link or a folder that has been
            // emptied.
            if (!(item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveCopiedEntries(path, copy);
            RemoveDirectoryW(path.c_str());
            continue;
        }
        if (m_kept.count(KeptForm(path)) != 0)
            continue;
        WIN32_FIND_DATAW copied = {};
        HANDLE copyFind = FindFirstFileW(copy.c_str(), &copied);
        // No copy means the file was not part of the shell copy, for instance one written after
        // it; it stays.
        if (copyFind == INVALID_HANDLE_VALUE)
            continue;
        FindClose(copyFind);
        // The file as it is now must be the file that was copied.
        WIN32_FILE_ATTRIBUTE_DATA current = {};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &current))
            continue;
        const long long currentSize = (static_cast<long long>(current.nFileSizeHigh) << 32) | current.nFileSizeLow;
        // The original is deleted only when the copy is a file whose size equals the original's
        // current size.
        if (!(copied.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && currentSize == SizeOf(copied)) {
            // Clearing read-only and other attributes lets DeleteFileW succeed on such files.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
}

std::wstring CScanFolderBackup::DatedDestination() const
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // A backup of the same second (the end of a task and the start of the next scan, say) has its
    // folder already: a shell copy into it would merge the two and replace files of the same name.
    return FreePath(m_backupFolder + L"\\" + FolderNameFor(now), true);
}

std::wstring CScanFolderBackup::CopyPathFor(const std::wstring& source, const std::wstring& destination) const
{
    // The prefix test ignores case. "D:\scan\a\0001.jpg" maps to destination + "\a\0001.jpg", and
    // a file outside the scan folder such as "E:\x.jpg" maps to destination + "\x.jpg".
    const std::wstring prefix = m_scanFolder + L"\\";
    if (source.size() > prefix.size() && _wcsnicmp(source.c_str(), prefix.c_str(), prefix.size()) == 0)
        return destination + L"\\" + source.substr(prefix.size());
    return destination + L"\\" + NameOf(source);
}

bool CScanFolderBackup::MakeFolder(const std::wstring& folder)
{
    if (IsFolder(folder))
        return true;
    const size_t slash = folder.find_last_of(L"\\/");
    // Parents are made first, recursively; slash > 2 stops before a root such as "C:\". Only the
    // final IsFolder decides the result.
    if (slash != std::wstring::npos && slash > 2)
        MakeFolder(folder.substr(0, slash));
    CreateDirectoryW(folder.c_str(), nullptr);
    return IsFolder(folder);
}

HRESULT CScanFolderBackup::RunFiles(const std::vector<std::wstring>& files)
{
    if (m_scanFolder.empty() || m_backupFolder.empty())
        return S_FALSE;
    std::vector<std::wstring> sources;
    for (const std::wstring& file : files)
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
            sources.push_back(file);
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((m_scanFolder + L"\\*.*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Only the top level of the scan folder is searched; sub-folders are not.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsOtherFile(entry.cFileName))
                sources.push_back(m_scanFolder + L"\\" + entry.cFileName);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    if (sources.empty()) {
        XLog(64, L"源目录文件夹下没有文件可备份！\r\n");
        return S_FALSE;
    }
    if (IsSameOrInside(m_backupFolder, m_scanFolder)) {
        XLog(64, L"备份目录位于扫描目录之内，不备份也不清空扫描目录：%s", m_backupFolder.c_str());
        return E_FAIL;
    }
    const std::wstring destination = DatedDestination();
    if (!MakeFolder(destination)) {
        XLog(64, L"备份失败！\r\n");
        return E_FAIL;
    }
    bool copiedAll = true;
    for (const std::wstring& source : sources) {
        // Pages of the same name in two sub-folders ("a\0001.jpg", "b\0001.jpg") keep both: each
        // copy keeps its sub-folder, and a name taken already gets the next free one.
        std::wstring copy = CopyPathFor(source, destination);
        const size_t slash = copy.find_last_of(L'\\');
        // The copy lies in a sub-folder only when its last slash falls after the destination's own
        // path.
        if (slash > destination.size())
            MakeFolder(copy.substr(0, slash));
        copy = FreePath(copy, false);
        WIN32_FILE_ATTRIBUTE_DATA before = {};
        WIN32_FILE_ATTRIBUTE_DATA after = {};
        // CopyFileW with TRUE never overwrites. Any failure, or a size mismatch, leaves the source
        // in place and marks the run as failed, and the remaining files are still processed.
        if (!GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &before) ||
            !CopyFileW(source.c_str(), copy.c_str(), TRUE) ||
            !GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &after) ||
            before.nFileSizeLow != after.nFileSizeLow || before.nFileSizeHigh != after.nFileSizeHigh) {
            copiedAll = false;
            continue;
        }
        SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(source.c_str());
    }
    // E_FAIL leaves m_destination unset even when some files were already moved and deleted.
    if (!copiedAll) {
        XLog(64, L"备份失败！\r\n");
        return E_FAIL;
    }
    XLog(32, L"备份文件成功");
    m_destination = destination;
    return S_OK;
}
