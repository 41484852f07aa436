#include "ExtractZip.h"

#include <stdio.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <windows.h>

#include <minizip/unzip.h>
// After unzip.h, which brings the zlib declarations it needs.
#include <minizip/iowin32.h>

#include "ScopedHandles.h"
#include "XLog.h"
#include "ZipEntryName.h"

namespace {

const int kReadBufferSize = 8192;
const unsigned long kUtf8NameFlag = 0x800;  // general purpose bit 11: the name is UTF-8

class ZipArchive {
public:
    explicit ZipArchive(const std::wstring& path)
    {
        zlib_filefunc64_def files;
        fill_win32_filefunc64W(&files);
        m_file = unzOpen2_64(path.c_str(), &files);
    }
    ~ZipArchive()
    {
        if (m_file)
            unzClose(m_file);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    unzFile Get() const { return m_file; }

private:
    unzFile m_file = nullptr;
};

std::wstring ToWide(const std::string& text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::wstring();
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    if (written == 0 || written >= length)
        return std::wstring();
    full.resize(written);
    return full;
}

// Makes every folder of a path below base (relative, "\"-separated).
bool MakeFolders(const std::wstring& base, const std::wstring& relative)
{
    size_t at = 0;
    while (at <= relative.size()) {
        const size_t end = relative.find(L'\\', at);
        const std::wstring folder = base + relative.substr(0, end);
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD attributes = GetFileAttributesW(folder.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return false;
        }
        if (end == std::wstring::npos)
            return true;
        at = end + 1;
    }
    return true;
}

void SetEntryTime(HANDLE file, unsigned long dosDate)
{
    FILETIME local;
    FILETIME utc;
    if (DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local) && LocalFileTimeToFileTime(&local, &utc))
        SetFileTime(file, nullptr, nullptr, &utc);
}

// An archive of no entries is only its end record (22 bytes and a comment). The zip reader looks
// for that record behind the first byte of the file and so cannot open such an archive itself.
bool IsEmptyArchive(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    unsigned char record[22];
    const bool read = fread(record, 1, sizeof(record), file) == sizeof(record);
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fclose(file);
    const unsigned commentLength = record[20] | (record[21] << 8);
    return read && record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6 && record[8] == 0 &&
           record[9] == 0 && record[10] == 0 && record[11] == 0 && size == static_cast<long>(22 + commentLength);
}

// Which file a handle is open on, whatever name reached it: another letter case or a short name
// of a file reaches the same one.
typedef std::tuple<DWORD, DWORD, DWORD> FileIdentity;

bool IdentityOf(HANDLE file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    identity = FileIdentity(information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow);
    return true;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// A folder entry: a name that ends in a separator, or that holds nothing but dots and separators
// and no data ("./", "/", ".", "..", as archivers that walk a folder write them). The name as text
// decides: the last byte of a raw name may be the second byte of a double-byte character.
bool IsFolderEntry(const std::wstring& name, const std::string& rawName, const unz_file_info64& info)
{
    if (name.empty())
        return !rawName.empty() && rawName.back() == '/';
    if (IsSeparator(name.back()))
        return true;
    bool dotsOnly = true;
    for (wchar_t c : name)
        dotsOnly = dotsOnly && (c == L'.' || IsSeparator(c));
    return dotsOnly && info.uncompressed_size == 0;
}

// Done: written, or a folder entry passed over; LeftOut: a file not written, the next entry
// follows; Stop: the archive cannot be read on.
enum class Outcome { Done, LeftOut, Stop };

class Extraction {
public:
    Extraction(unzFile archive, const std::wstring& target, unsigned long long limit)
        : m_archive(archive), m_target(target), m_limit(limit), m_buffer(kReadBufferSize)
    {
    }

    Outcome CurrentEntry();

private:
    Outcome FolderEntry(const std::string& name, const std::wstring& wideName);
    Outcome WriteFile(const std::string& name, const std::wstring& path, unsigned long dosDate);

    unzFile m_archive;
    std::wstring m_target;  // full path, ending in "\"
    unsigned long long m_limit;
    unsigned long long m_total = 0;
    std::vector<char> m_buffer;
    // The files this unpacking wrote: an entry that lands on one of them again would replace a
    // label of the archive with another.
    std::set<FileIdentity> m_written;
};

Outcome Extraction::CurrentEntry()
{
    unz_file_info64 info;
    int error = unzGetCurrentFileInfo64(m_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    std::string name(error == UNZ_OK ? info.size_filename : 0, '\0');
    if (error == UNZ_OK && !name.empty())
        error = unzGetCurrentFileInfo64(m_archive, &info, &name[0], static_cast<uLong>(name.size()), nullptr, 0,
                                        nullptr, 0);
    if (error != UNZ_OK) {
        printf("error %d with zipfile in unzGetCurrentFileInfo\n", error);
        return Outcome::Stop;
    }

    const std::wstring wideName = ToWide(name, (info.flag & kUtf8NameFlag) ? CP_UTF8 : CP_ACP);
    if (IsFolderEntry(wideName, name, info))
        return FolderEntry(name, wideName);
    std::wstring relative;
    bool folder = false;
    if (wideName.empty() || !tessvane::SafeEntryPath(wideName, relative, folder)) {
        printf("skipping: %s\n", name.c_str());
        return Outcome::LeftOut;
    }
    // Whatever the name rules missed, the path must still lie inside the target.
    const std::wstring path = FullPath(m_target + relative);
    if (path.size() <= m_target.size() || _wcsnicmp(path.c_str(), m_target.c_str(), m_target.size()) != 0) {
        printf("skipping: %s\n", name.c_str());
        return Outcome::LeftOut;
    }

    const size_t slash = relative.rfind(L'\\');
    if (slash != std::wstring::npos && !MakeFolders(m_target, relative.substr(0, slash))) {
        printf("error opening %s\n", name.c_str());
        return Outcome::LeftOut;
    }
    error = unzOpenCurrentFilePassword(m_archive, nullptr);
    if (error != UNZ_OK) {
        printf("error %d with zipfile in unzOpenCurrentFilePassword\n", error);
        return Outcome::Stop;
    }
    const Outcome outcome = WriteFile(name, path, info.dosDate);
    error = unzCloseCurrentFile(m_archive);
    if (error != UNZ_OK) {
        printf("error %d with zipfile in unzCloseCurrentFile\n", error);
        if (outcome == Outcome::Done)
            DeleteFileW(path.c_str());  // its data failed the check
        return Outcome::Stop;
    }
    return outcome;
}

// A folder holds no label: one that names nothing or cannot be made is passed over. A file entry
// below it that cannot be written is left out on its own.
Outcome Extraction::FolderEntry(const std::string& name, const std::wstring& wideName)
{
    std::wstring relative;
    bool folder = false;
    if (!wideName.empty() && tessvane::SafeEntryPath(wideName, relative, folder)) {
        const std::wstring path = FullPath(m_target + relative);
        if (path.size() > m_target.size() && _wcsnicmp(path.c_str(), m_target.c_str(), m_target.size()) == 0) {
            printf("creating directory: %s\n", name.c_str());
            if (MakeFolders(m_target, relative))
                return Outcome::Done;
        }
    }
    printf("skipping directory: %s\n", name.c_str());
    XLog(32, L"跳过压缩包中的目录：%s", wideName.empty() ? L"?" : wideName.c_str());
    return Outcome::Done;
}

Outcome Extraction::WriteFile(const std::string& name, const std::wstring& path, unsigned long dosDate)
{
    {
        // Opened without truncating, so that a file this unpacking wrote is found before anything of
        // it is lost; a file that was in the folder before is replaced.
        ombi::ScopedFileHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        FileIdentity identity;
        if (!file.IsValid() || !IdentityOf(file.Get(), identity)) {
            printf("error opening %s\n", name.c_str());
            return Outcome::LeftOut;
        }
        if (m_written.count(identity)) {
            printf("error: %s names a file already extracted\n", name.c_str());
            XLog(64, L"压缩包中的文件与已解压的文件重名：%s", path.c_str());
            return Outcome::LeftOut;
        }
        if (!SetEndOfFile(file.Get())) {
            printf("error opening %s\n", name.c_str());
            return Outcome::LeftOut;
        }
        m_written.insert(identity);
        printf(" extracting: %s\n", name.c_str());
        for (;;) {
            const int read = unzReadCurrentFile(m_archive, m_buffer.data(), kReadBufferSize);
            if (read < 0) {
                printf("error %d with zipfile in unzReadCurrentFile\n", read);
                break;
            }
            if (read == 0) {
                SetEntryTime(file.Get(), dosDate);
                return Outcome::Done;
            }
            m_total += static_cast<unsigned long long>(read);
            if (m_total > m_limit) {
                printf("error: the archive expands beyond %llu bytes\n", m_limit);
                break;
            }
            DWORD written = 0;
            if (!::WriteFile(file.Get(), m_buffer.data(), static_cast<DWORD>(read), &written, nullptr) ||
                written != static_cast<DWORD>(read)) {
                printf("error in writing extracted file\n");
                break;
            }
        }
    }
    // A file cut short is not left behind.
    DeleteFileW(path.c_str());
    return Outcome::Stop;
}

}  // namespace

UnzipResult ExtractZip(const std::wstring& archivePath, const std::wstring& targetFolder,
                       unsigned long long maxTotalBytes)
{
    std::wstring path = archivePath;
    std::unique_ptr<ZipArchive> opened(new ZipArchive(path));
    if (!opened->Get() && !IsEmptyArchive(path)) {
        path += L".zip";
        opened.reset(new ZipArchive(path));
    }
    const unzFile archive = opened->Get();
    const bool empty = !archive && IsEmptyArchive(path);
    if (!archive && !empty) {
        printf("Cannot open %ls or %ls.zip\n", archivePath.c_str(), archivePath.c_str());
        return UnzipResult::Failed;
    }
    printf("%ls opened\n", archivePath.c_str());

    std::wstring target = FullPath(targetFolder);
    const DWORD attributes = target.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        printf("Error changing into %ls, aborting\n", targetFolder.c_str());
        return UnzipResult::Failed;
    }
    if (target.back() != L'\\')
        target += L'\\';
    if (empty)
        return UnzipResult::Unpacked;

    unz_global_info64 global;
    int error = unzGetGlobalInfo64(archive, &global);
    if (error != UNZ_OK)
        printf("error %d with zipfile in unzGetGlobalInfo \n", error);

    Extraction extraction(archive, target, maxTotalBytes);
    bool leftOut = false;
    error = unzGoToFirstFile(archive);
    while (error == UNZ_OK) {
        const Outcome outcome = extraction.CurrentEntry();
        if (outcome == Outcome::Stop)
            return UnzipResult::Failed;
        leftOut = leftOut || outcome == Outcome::LeftOut;
        error = unzGoToNextFile(archive);
    }
    if (error != UNZ_END_OF_LIST_OF_FILE) {
        printf("error %d with zipfile in unzGoToNextFile\n", error);
        return UnzipResult::Failed;
    }
    return leftOut ? UnzipResult::EntriesLeftOut : UnzipResult::Unpacked;
}
