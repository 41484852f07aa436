/*
 * Writes formatted log lines as UTF-8 to a file, rolling over to numbered files when a size limit
 * is set. Configure parses and checks the attribute text, then, under m_lock, closes any open file
 * and replaces the layout, level and limit. It then expands the path's placeholders and opens the
 * file for appending or truncation. Write formats each line, adds CRLF, switches to the next
 * rollover file when the line would push the current one past the limit, and counts the bytes
 * written in m_size. Open, CloseFile and RolloverPath run only from methods that already hold
 * m_lock.
 */
#include "FileAppender.h"

#include "AppenderAttributes.h"
#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

// Walks the path and creates each prefix that ends at a separator, skipping separators right after
// ':' or '\'. For "C:\logs\app" it creates "C:\logs" and then "C:\logs\app"; "C:" and the "\\" of
// a share prefix are skipped. CreateDirectoryW failures are ignored, and the final attribute check
// alone decides success.
bool CreateFolderTree(const std::wstring& folder)
{
    if (folder.empty())
        return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        if ((folder[i] == L'\\' || folder[i] == L'/') && i > 0 && folder[i - 1] != L':' && folder[i - 1] != L'\\')
            CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileAppender::~FileAppender() { CloseFile(); }

HRESULT FileAppender::Configure(LPCWSTR attributes, LPCWSTR programFolder)
{
    AppenderAttributes parsed;
    if (!parsed.Parse(attributes))
        return E_INVALIDARG;

    bool enabled = true;
    bool startAnew = false;
    long long outputLevel = MAXDWORD;
    long long maxSize = 0;
    long long tagWidth = 0;
    long long alignMode = 2;
    long long encrypt = 0;
    if (!parsed.GetFlag(L"enable", true, &enabled) || !parsed.GetFlag(L"rewind", false, &startAnew) ||
        !parsed.GetNumber(L"outlvl", MAXDWORD, &outputLevel) || !parsed.GetNumber(L"maxsize", 0, &maxSize) ||
        !parsed.GetNumber(L"tagwidth", 0, &tagWidth) || !parsed.GetNumber(L"alignmode", 2, &alignMode) ||
        !parsed.GetNumber(L"encrypt", 0, &encrypt))
        return E_INVALIDARG;
    // Encrypted logs are not written; asking for them must not end in clear text.
    if (encrypt != 0 || outputLevel < 0 || maxSize < 0 || tagWidth < 0 || tagWidth > 256)
        return E_INVALIDARG;

    CriticalSectionLock lock(m_lock);
    // The old file is closed before anything else changes. A failed open below therefore leaves no
    // file, and Write then returns E_UNEXPECTED.
    CloseFile();
    m_enabled = enabled;
    m_layout.timeFormat = parsed.GetText(L"time_fmt", LogLineLayout().timeFormat);
    m_layout.tagWidth = static_cast<int>(tagWidth);
    m_layout.alignMode = static_cast<int>(alignMode);
    m_outputLevel = outputLevel > MAXDWORD ? MAXDWORD : static_cast<ULONG>(outputLevel);
    m_maxSize = static_cast<ULONGLONG>(maxSize);
    // Rollover numbering restarts, so the first file made after this Configure gets the suffix _1.
    m_rollovers = 0;
    // A disabled appender needs no path and succeeds without opening anything.
    if (!m_enabled)
        return S_OK;

    const std::wstring path = parsed.GetText(L"path", L"");
    if (path.empty())
        return E_INVALIDARG;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Placeholders are expanded once, with the local time at configure time, and every rollover
    // name is derived from this m_path.
    m_path = ExpandPathPlaceholders(path, programFolder ? programFolder : L"", GetCurrentProcessId(), now);
    return Open(m_path, startAnew);
}

// Opens the file shared for read, write and delete. CREATE_ALWAYS truncates and OPEN_ALWAYS keeps
// the contents; the seek to the end then gives the existing size in m_size.
HRESULT FileAppender::Open(const std::wstring& path, bool startAnew)
{
    const size_t slash = path.find_last_of(L"\\/");
    // slash > 0 avoids making a folder from an empty prefix for a path like "\app.log". A failure
    // to create folders surfaces as CreateFileW's error.
    if (slash != std::wstring::npos && slash > 0)
        CreateFolderTree(path.substr(0, slash));
    m_file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         startAnew ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    LARGE_INTEGER end = {};
    if (!SetFilePointerEx(m_file, end, &end, FILE_END)) {
        const HRESULT result = LastErrorResult();
        CloseFile();
        return result;
    }
    m_size = static_cast<ULONGLONG>(end.QuadPart);
    return S_OK;
}

void FileAppender::CloseFile()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

// Inserts "_n" before the extension: "C:\logs\app.log" with 2 gives "C:\logs\app_2.log". A dot
// that lies before the last separator is not an extension, so "C:\logs.d\app" gives
// "C:\logs.d\app_2".
std::wstring FileAppender::RolloverPath(unsigned number) const
{
    const size_t slash = m_path.find_last_of(L"\\/");
    const size_t dot = m_path.find_last_of(L'.');
    const std::wstring suffix = L"_" + std::to_wstring(number);
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return m_path + suffix;
    return m_path.substr(0, dot) + suffix + m_path.substr(dot);
}

HRESULT FileAppender::Write(const SYSTEMTIME* time, ULONG threadId, ULONG level, LPCWSTR module, LPCWSTR text)
{
    if (!time)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    // S_FALSE means the line was filtered out, either because the appender is disabled or because
    // the level is above m_outputLevel; it is not an error.
    if (!m_enabled || level > m_outputLevel)
        return S_FALSE;
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;

    std::string bytes = WideToUtf8Lenient(FormatLogLine(m_layout, *time, threadId, level, module, text));
    bytes += "\r\n";
    if (bytes.size() > MAXDWORD)
        return E_INVALIDARG;
    // Rollover needs a limit and a non-empty current file, so a single line longer than maxSize
    // still goes into an empty file. With maxSize 100, m_size 90 and a 20-byte line, 110 > 100
    // triggers a rollover. The rollover file is opened for appending, so an existing file of that
    // name keeps its contents.
    if (m_maxSize && m_size > 0 && m_size + bytes.size() > m_maxSize) {
        CloseFile();
        const HRESULT result = Open(RolloverPath(++m_rollovers), false);
        if (FAILED(result))
            return result;
    }
    DWORD written = 0;
    if (!WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return LastErrorResult();
    // m_size counts the bytes actually written, so the next rollover decision sees the real size.
    m_size += written;
    return S_OK;
}

// Disables the appender as well as closing the file, so later Write calls return S_FALSE until
// Configure runs again.
HRESULT FileAppender::Close()
{
    CriticalSectionLock lock(m_lock);
    CloseFile();
    m_enabled = false;
    return S_OK;
}

}  // namespace QuarneBase
