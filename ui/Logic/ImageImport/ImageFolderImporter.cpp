#include "ImageImport/ImageFolderImporter.h"

#include <wchar.h>

#include "ImageImport/FolderIdentity.h"
#include "ScopedHandles.h"
#include "XLog.h"

namespace {

// More same-named files than this in one scan folder means something else is wrong.
const int kMaxFreeNameTries = 1000;

bool IsJpegPath(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return false;
    std::wstring extension = path.substr(dot + 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(towlower(c));
    return extension == L"jpg" || extension == L"jpeg";
}

// "<name>.<process id>-<number>.tmp": the copy of one import, unique in the scan folder.
std::wstring TemporaryName(const std::wstring& name)
{
    static volatile LONG counter = 0;
    wchar_t suffix[48];
    _snwprintf(suffix, 48, L".%lu-%ld.tmp", GetCurrentProcessId(), InterlockedIncrement(&counter));
    suffix[47] = 0;
    return name + suffix;
}

bool AllDigits(const std::wstring& text)
{
    if (text.empty())
        return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
    }
    return true;
}

// A copy that an import of another run began and never renamed (the program ended during it).
bool IsLeftoverCopy(const std::wstring& name)
{
    const size_t length = name.size();
    if (length < 4 || _wcsicmp(name.c_str() + length - 4, L".tmp") != 0)
        return false;
    const std::wstring copied = name.substr(0, length - 4);
    const size_t dot = copied.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return false;
    const std::wstring stamp = copied.substr(dot + 1);
    const size_t dash = stamp.find(L'-');
    if (dash == std::wstring::npos || !AllDigits(stamp.substr(0, dash)) || !AllDigits(stamp.substr(dash + 1)))
        return false;
    // This run's own imports are still going on.
    if (wcstoul(stamp.substr(0, dash).c_str(), nullptr, 10) == GetCurrentProcessId())
        return false;
    return IsJpegPath(copied.substr(0, dot));
}

std::wstring NumberedName(const std::wstring& name, int number)
{
    const size_t dot = name.find_last_of(L'.');
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    return stem + L"(" + std::to_wstring(number) + L")" + extension;
}

}  // namespace

HRESULT CImageFolderImporter::ListJpegFiles(const std::wstring& folder, std::vector<std::wstring>* names)
{
    names->clear();
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return E_FAIL;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // The whole path is tested, as the folder monitor tests it: a file without a "." inside a
        // folder whose name has one is not taken.
        if (IsJpegPath(folder + L"\\" + entry.cFileName))
            names->push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return S_OK;
}

bool CImageFolderImporter::PlaceCopy(const std::wstring& temporary, const std::wstring& scanFolder,
                                     const std::wstring& name, bool* renamed)
{
    *renamed = false;
    for (int number = 0; number < kMaxFreeNameTries; ++number) {
        const std::wstring target = scanFolder + L"\\" + (number == 0 ? name : NumberedName(name, number));
        // No replacing: a file of that name may be a page the monitor has not uploaded yet.
        if (MoveFileExW(temporary.c_str(), target.c_str(), 0)) {
            *renamed = number != 0;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

HRESULT CImageFolderImporter::CopyImages(const std::wstring& folder, const std::wstring& scanFolder, Result* result,
                                         const std::function<bool()>& stop)
{
    *result = Result();
    if (scanFolder.empty()) {
        XLog(64, L"没有正在监控的扫描目录，不能导入图片");
        return E_FAIL;
    }
    // The scan folder under another spelling (a trailing backslash, a short name, a junction)
    // would only copy its own pages into itself once more, each under a new name.
    if (CFolderIdentity::IsSameFolder(folder, scanFolder)) {
        XLog(64, L"导入的目录就是正在监控的扫描目录，不导入：%s", folder.c_str());
        return E_INVALIDARG;
    }
    std::vector<std::wstring> names;
    if (FAILED(ListJpegFiles(folder, &names)))
        return E_FAIL;
    for (const std::wstring& name : names) {
        if (stop && stop())
            break;
        const std::wstring source = folder + L"\\" + name;
        const std::wstring temporary = scanFolder + L"\\" + TemporaryName(name);
        bool renamed = false;
        if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE)) {
            XLog(64, L"导入图片失败：%s，错误码：%d", source.c_str(), static_cast<int>(GetLastError()));
            DeleteFileW(temporary.c_str());
            ++result->failed;
            continue;
        }
        if (!PlaceCopy(temporary, scanFolder, name, &renamed)) {
            XLog(64, L"导入图片失败：%s，错误码：%d", source.c_str(), static_cast<int>(GetLastError()));
            DeleteFileW(temporary.c_str());
            ++result->failed;
            continue;
        }
        if (renamed) {
            XLog(64, L"扫描目录中已有同名文件，导入的图片改名保存：%s", name.c_str());
            ++result->renamed;
        } else {
            ++result->copied;
        }
    }
    return S_OK;
}

int CImageFolderImporter::RemoveLeftoverCopies(const std::wstring& scanFolder)
{
    if (scanFolder.empty())
        return 0;
    std::vector<std::wstring> leftovers;
    WIN32_FIND_DATAW entry = {};
    const ombi::ScopedFindHandle find(FindFirstFileW((scanFolder + L"\\*.tmp").c_str(), &entry));
    if (!find.IsValid())
        return 0;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsLeftoverCopy(entry.cFileName))
            leftovers.push_back(scanFolder + L"\\" + entry.cFileName);
    } while (FindNextFileW(find.Get(), &entry));
    int removed = 0;
    for (const std::wstring& path : leftovers) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(path.c_str())) {
            XLog(64, L"删除上次退出时未完成的导入文件：%s", path.c_str());
            ++removed;
        }
    }
    return removed;
}
