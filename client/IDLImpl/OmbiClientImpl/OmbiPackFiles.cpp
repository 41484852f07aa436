#include "OmbiPackFiles.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include <windows.h>

#include <minizip/zip.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "XLog.h"
#include "FileHelper.h"
#include "StringHelper.h"
#include "UploadPause.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\OmbiClientImpl\\OmbiPackFiles";
const size_t kCopyBufferSize = 102400;
const size_t kEntryNameSize = 260;
const int kOpenAttempts = 3;
const DWORD kOpenPause = 500;
const DWORD kClearPause = 200;

// The size for a log line, -1 when the file is missing. A plain attribute query: listing the
// folder costs more the more files it holds.
long long LoggedFileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

COmbiPackFiles::COmbiPackFiles(const std::string& path)
    : m_dataPath(path), m_uploadFolder(path + "quarne\\OmbiMarking\\UpLoad\\")
{
    // Any account of the machine may make the folders below the data path: one that leads
    // elsewhere through a link is never emptied.
    if (!DeleteDirectoryContentsBelow(m_dataPath, m_uploadFolder))
        XLog(64, L"清空上传目录失败（目录中有删不掉的文件，或目录是链接）：%hs", m_uploadFolder.c_str());
}

COmbiPackFiles::~COmbiPackFiles() = default;

std::string COmbiPackFiles::ReserveZipPath()
{
    // Numbers below the hint were taken by this packer or found taken, so the search starts there
    // instead of walking every zip left in the folder again.
    for (int number = m_firstCandidate.load();; ++number) {
        std::string candidate = m_uploadFolder + "upload_zip_" + IntToString(number) + ".zip";
        // The cheap test skips taken names; creating the file is what claims a free one.
        if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            m_firstCandidate.store(number + 1);
            return candidate;
        }
        const DWORD error = GetLastError();
        // Anything but a taken name ends the search; writing the zip then fails and says why.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return candidate;
    }
}

std::string COmbiPackFiles::Pack(const std::vector<std::string>& files, bool* complete)
{
    if (complete)
        *complete = false;
    if (!CreateDirectoryRecursive(m_uploadFolder)) {
        OMBI_ASSERT_OUT(kSourceFile, L"CreateDirectoryRecursive", L"the upload folder cannot be made");
        return std::string();
    }
    const DWORD start = GetTickCount();
    const std::string zipPath = ReserveZipPath();
    XLog(32, L"本次寻找到的zip包文件名为：%hs", zipPath.c_str());
    XLog(32, L"寻找zip包名耗时：%d ms", static_cast<int>(GetTickCount() - start));
    ZipFiles(files, zipPath, complete);
    return zipPath;
}

bool COmbiPackFiles::ZipFiles(const std::vector<std::string>& files, const std::string& zipPath, bool* complete)
{
    if (complete)
        *complete = false;
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        XLog(64, L"zipOpen调用失败，错误码：%d", static_cast<int>(GetLastError()));
        return false;
    }
    bool all = true;
    for (const std::string& file : files) {
        std::string name;
        GetFileNameFromPath(file, name);
        XLog(32, L"被打包文件路径：%hs 被打包文件大小：%I64d", file.c_str(), LoggedFileSize(file));
        all = AddFileToZip(name.c_str(), file.c_str(), zip) && all;
    }
    all = zipClose(zip, nullptr) == ZIP_OK && all;
    if (complete)
        *complete = all;
    return true;
}

bool COmbiPackFiles::AddFileToZip(const char* name, const char* path, void* zip)
{
    char entryName[kEntryNameSize] = {};
    lstrcpynA(entryName, name ? name : "", static_cast<int>(kEntryNameSize - 1));
    if (!path) {
        const size_t length = strlen(entryName);
        if (length < kEntryNameSize - 1)
            entryName[length] = '/';
    }
    // No file information: every date, time and attribute of the entry stays 0.
    if (zipOpenNewFileInZip(zip, entryName, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return false;
    if (!path) {
        zipCloseFileInZip(zip);
        return true;
    }

    FILE* image = nullptr;
    for (int attempt = 0; attempt < kOpenAttempts && !image; ++attempt) {
        image = fopen(path, "rb");
        if (!image) {
            XLog(64, L"打开文件失败，等待500ms");
            UploadPause(kOpenPause);
        }
    }
    if (!image) {
        XLog(64, L"打开zip文件失败，错误码：%d，文件路径：%hs", static_cast<int>(GetLastError()), path);
        zipCloseFileInZip(zip);
        return false;
    }

    bool whole = true;
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const size_t count = fread(buffer.data(), 1, buffer.size(), image);
        if (count > 0 && zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(count)) != ZIP_OK) {
            whole = false;
            break;
        }
        if (count < buffer.size()) {
            if (ferror(image)) {
                XLog(64, L"添加文件到压缩包时，出现错误, 文件名称：%hs", entryName);
                whole = false;
            }
            break;
        }
    }
    fclose(image);
    return zipCloseFileInZip(zip) == ZIP_OK && whole;
}

void COmbiPackFiles::ClearFolder()
{
    if (m_uploadFolder.empty())
        return;
    if (!DeleteDirectoryBelow(m_dataPath, m_uploadFolder))
        XLog(64, L"清空上传目录失败（目录中有删不掉的文件，或目录是链接）：%hs", m_uploadFolder.c_str());
    m_firstCandidate.store(0);
    UploadPause(kClearPause);
    CreateDirectoryRecursive(m_uploadFolder);
}
