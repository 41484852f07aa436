/*
 * Backs CSettingsStore with the file on disk. ReadWholeFile and WriteWholeFile move whole contents
 * through Win32 handles, and ReadFileLocked merges the file into m_records. WriteFileLocked writes
 * every record to the path plus ".writing" and then moves that file over the real one. Load and
 * Save hold m_lock across the whole read or merge-and-write, and both Locked helpers expect the
 * caller to hold it.
 */
#include "Settings/SettingsStore.h"

#include "PathHelper.h"
#include "ScopedHandles.h"
#include "TextEncoding.h"

namespace {

const char kFileName[] = "SettingUIConf";
const char kTemporarySuffix[] = ".writing";
// Larger is no settings file of ours.
const DWORD kMaxFileSize = 16 * 1024 * 1024;

bool ReadWholeFile(const std::wstring& path, std::string* text)
{
    // The shared modes let this open succeed while other handles to the file are open.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ombi::ScopedFileHandle holder(file);
    LARGE_INTEGER size = {};
    // A size above kMaxFileSize counts as a failed read, so ReadFileLocked leaves the records
    // unchanged.
    if (!::GetFileSizeEx(file, &size) || size.QuadPart > kMaxFileSize)
        return false;
    text->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and returns true with empty text; a short read counts as a
    // failure.
    if (!text->empty() && (!::ReadFile(file, &(*text)[0], static_cast<DWORD>(text->size()), &read, nullptr) ||
                           read != text->size()))
        return false;
    return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& text)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ombi::ScopedFileHandle holder(file);
    DWORD written = 0;
    if (!::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        return false;
    // Flushing before the move means the renamed file already holds all its bytes.
    return ::FlushFileBuffers(file) != FALSE;
}

}  // namespace

CSettingsStore& CSettingsStore::GetInstance()
{
    // Function-local static, built on the first call from GetModuleDir() joined with the file
    // name.
    static CSettingsStore store(GetModuleDir() + kFileName);
    return store;
}

CSettingsStore::CSettingsStore(const std::string& path) : m_path(path) {}

SettingValues CSettingsStore::Defaults()
{
    SettingValues values;
    values.backupFolder = GetTempDir() + "OmbiFolder\\ScannerInput\\";
    return values;
}

void CSettingsStore::ReadFileLocked()
{
    std::string text;
    // A failed read (no file yet, or too large) leaves m_records as they are. Parsing only adds
    // records, so held records, including ones not yet written, are never dropped by a read.
    if (ReadWholeFile(AnsiToWide(m_path), &text))
        ParseSettingUIConf(text, &m_records);
}

bool CSettingsStore::WriteFileLocked()
{
    const std::wstring path = AnsiToWide(m_path);
    const std::wstring temporary = path + AnsiToWide(kTemporarySuffix);
    // On a failed write or move, the partial temporary file is deleted and the previous file stays
    // as it was.
    if (!WriteWholeFile(temporary, FormatSettingUIConf(m_records))) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool CSettingsStore::Load(const std::string& account, SettingValues* values)
{
    base::AutoLock lock(m_lock);
    // Rereads the file on every load, so accounts added to the file since the last read appear;
    // records already held are not replaced.
    ReadFileLocked();
    auto found = m_records.find(account);
    if (found == m_records.end())
        return false;
    UnpackSettingValues(found->second, values);
    return true;
}

bool CSettingsStore::Save(const std::string& account, SettingValues* values, int fields)
{
    base::AutoLock lock(m_lock);
    // When the account has no record yet, the caller's values are stored whole, whatever fields
    // says.
    SettingValues record = *values;
    auto found = m_records.find(account);
    if (found != m_records.end()) {
        // Starts from the stored record, then overwrites only the selected fields. For example,
        // fields = kIgnoreFlag | kIgnoreTime (24) changes the dismissal and keeps the stored
        // folder and limit.
        UnpackSettingValues(found->second, &record);
        if (fields & kBackupFolder)
            record.backupFolder = values->backupFolder;
        if (fields & kCleanFlag)
            record.cleanFlag = values->cleanFlag;
        if (fields & kSizeLimit)
            record.sizeLimit = values->sizeLimit;
        if (fields & kIgnoreFlag)
            record.ignoreFlag = values->ignoreFlag;
        if (fields & kIgnoreTime)
            record.ignoreTime = values->ignoreTime;
    }
    // The record is updated in memory before the write, so a failed write still leaves it held and
    // later loads return it.
    m_records[account] = PackSettingValues(record);
    *values = record;
    return WriteFileLocked();
}

std::string CSettingsStore::GetBackupFolder(const std::string& account)
{
    // Load leaves the defaults untouched when no record exists, so the default folder is returned.
    SettingValues values = Defaults();
    Load(account, &values);
    return values.backupFolder;
}
