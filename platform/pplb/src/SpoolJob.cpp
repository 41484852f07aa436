/*
 * Writes one job's stream to a file and counts its bytes against an optional limit. CreateInFolder
 * picks a new name and writes to a ".part" file, which the destructor closes and renames to
 * ".prn", replacing any file already there. CreateAt writes straight to the final path, so nothing
 * is renamed.
 */
#include "SpoolJob.h"

#include <stdio.h>

namespace pplb {
namespace {

void MakeFolders(const std::wstring& folder)
{
    // The search starts past "C:\" so that the drive root is skipped. Each prefix ending at a
    // separator is created in turn; folders that already exist just make the call fail, and its
    // result is ignored.
    for (size_t at = folder.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

SpoolJob* SpoolJob::CreateInFolder(const std::wstring& folder)
{
    // The counter is shared by the whole process and incremented atomically, so two jobs started
    // in the same second get distinct names.
    static LONG s_sequence = 0;
    MakeFolders(folder);
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[96];
        swprintf(name, ARRAYSIZE(name), L"job-%04u%02u%02u-%02u%02u%02u-%lu-%ld", now.wYear, now.wMonth, now.wDay,
                 now.wHour, now.wMinute, now.wSecond, GetCurrentProcessId(), InterlockedIncrement(&s_sequence));
        const std::wstring base = folder + name;
        // A name whose ".prn" already exists is skipped, so the later rename cannot overwrite a
        // finished job.
        if (GetFileAttributesW((base + L".prn").c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        HANDLE file = ::CreateFileW((base + L".part").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return new SpoolJob(file, base + L".part", base + L".prn");
        // CREATE_NEW fails with ERROR_FILE_EXISTS on a leftover ".part", so the next sequence
        // number is tried. Any other error ends the search.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return nullptr;
    }
    return nullptr;
}

SpoolJob* SpoolJob::CreateAt(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return new SpoolJob(file, path, path);
}

SpoolJob::SpoolJob(HANDLE file, const std::wstring& writingPath, const std::wstring& finalPath)
    : m_file(file), m_writingPath(writingPath), m_finalPath(finalPath)
{
}

SpoolJob::~SpoolJob()
{
    CloseHandle(m_file);
    if (m_writingPath != m_finalPath)
        MoveFileExW(m_writingPath.c_str(), m_finalPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool SpoolJob::WriteLine(const std::string& line)
{
    // The line and its CR LF are separate writes, so a limit can accept the line and refuse the
    // terminator.
    return WriteBytes(line.data(), line.size()) && WriteBytes("\r\n", 2);
}

bool SpoolJob::WriteBytes(const void* data, size_t length)
{
    // The whole request is checked first. With a limit of 10 and 8 written, a 3-byte write fails
    // and writes nothing, while a 2-byte write succeeds.
    if (m_writeLimit >= 0 && m_written + static_cast<long long>(length) > m_writeLimit)
        return false;
    m_written += static_cast<long long>(length);
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        // Chunks of at most 1 MiB keep each length within a DWORD. A call that writes zero bytes
        // counts as a failure, so the loop cannot spin forever.
        const DWORD chunk = length > 0x100000 ? 0x100000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(m_file, at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
        length -= written;
    }
    return true;
}

}  // namespace pplb
