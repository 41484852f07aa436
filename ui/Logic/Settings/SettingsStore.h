// CSettingsStore: the settings of every account, one object per process, shared by the
// operation window, its settings window, the clean-folder reminder and the scan-folder monitor.
// It holds the records of "SettingUIConf" behind a lock; each save changes only the fields its
// caller changed, on the record as it stands, so a dismissal saved by one window is never undone
// by another window's older copy. The file is written under a temporary name and then moved into
// place: a program that stops while writing leaves the previous file whole.
#pragma once

#include <string>

#include <base/lock.h>

#include "Settings/SettingUIConf.h"

class CSettingsStore {
public:
    // Which fields a save changes.
    enum Field {
        kBackupFolder = 1,
        kCleanFlag = 2,
        kSizeLimit = 4,
        kIgnoreFlag = 8,
        kIgnoreTime = 16,
        kAllFields = 31
    };

    // The program's store: "SettingUIConf" in the program folder.
    static CSettingsStore& GetInstance();

    // A store over the file at path (ANSI code page).
    explicit CSettingsStore(const std::string& path);

    // The settings a new account starts with: the backup folder in the temporary folder.
    static SettingValues Defaults();

    // Reads the file (records not held yet are added) and copies the account's record into values.
    // False when the store holds no record of the account: values are left as they are.
    bool Load(const std::string& account, SettingValues* values);
    // Sets the fields of fields from values on the account's record (the values themselves when
    // the store holds no record of it yet), writes the file, and hands back the whole record.
    // False when the file could not be written: the store still holds the new record.
    bool Save(const std::string& account, SettingValues* values, int fields);
    // The account's backup folder: its record's, else the default.
    std::string GetBackupFolder(const std::string& account);

    const std::string& GetPath() const { return m_path; }

private:
    void ReadFileLocked();
    bool WriteFileLocked();

    const std::string m_path;
    base::Lock m_lock;
    SettingRecords m_records;
};
