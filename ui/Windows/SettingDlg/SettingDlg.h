// CSettingDlg: the settings window (layout "XML_Setting": the backup folder, the clean-folder
// reminder's switch and size limit, and an about page) and the signed-in account's settings as
// the windows read and change them. The settings themselves live in the process's
// CSettingsStore; an object that never creates its window (the clean-folder reminder's) only
// loads and saves through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QuarneBase/CallbackTimer.h>
#include <soui/SHostWnd.h>

#include "Settings/SettingsStore.h"

class CSettingDlg : public soui::SHostWnd {
public:
    // Without a store the object uses the program's.
    explicit CSettingDlg(CSettingsStore* store = nullptr);
    ~CSettingDlg() override;

    // The scan folders a backup folder must stay out of: the backups would be copied into the
    // folder they back up and emptied with it. None when unset.
    void SetScanFoldersSource(std::function<std::vector<std::wstring>()> source) { m_scanFolders = std::move(source); }

    // The account whose record the object loads and saves ("OmbiId"), in the ANSI code page.
    void SetAccount(const std::string& account) { m_account = account; }
    const std::string& GetAccount() const { return m_account; }

    // Reads the account's record into the fields; the fields stay when the file holds none.
    int LoadSettings();
    // Writes the fields changed since the last load or save into the account's record.
    int SaveSettings();
    void GetValues(std::wstring* sizeLimit, int* cleanFlag, int* ignoreFlag, long long* ignoreTime) const;
    // Load, end the dismissal of the reminder, save.
    void ClearIgnored();
    // Load, dismiss the reminder at time (seconds since 1970), save.
    void SetIgnored(long long time);

    const SettingValues& GetSettingValues() const { return m_values; }
    const std::string& GetBackupFolder() const { return m_values.backupFolder; }
    bool IsRecordPresent() const { return m_recordPresent; }
    // Field changes that the next SaveSettings writes.
    void SetBackupFolder(const std::string& folder);
    void SetCleanFlag(int clean);
    void SetSizeLimit(const std::wstring& limit);

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;

    // The window's operations (also reached through its controls).
    LRESULT OnInitDialog();
    HRESULT OnClose();
    void OnSizeEditChange();
    void OnChangeDir();
    void OnOpenDir();
    void ShowFileManagerTab();
    void ShowAboutTab();
    void SelectTab(int page);
    HRESULT OnTipTimer(ULONG timerId, ULONG_PTR userData, ULONG tickCount);
    ULONG GetTipTimerId() const { return m_tipTimerId; }

private:
    void ShowTab(bool fileManager);

    CSettingsStore* m_store;
    BOOL m_bMsgHandled = TRUE;
    bool m_recordPresent = false;
    std::string m_account;
    SettingValues m_values;
    // CSettingsStore::Field bits changed since the last load or save.
    int m_changed = 0;
    std::function<std::vector<std::wstring>()> m_scanFolders;
    QuarneBase::CCallbackTimerPtr<CSettingDlg> m_tipTimer;
    ULONG m_tipTimerId = static_cast<ULONG>(-1);
};
