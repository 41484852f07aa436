// CCleanFolderDlg: the reminder that the backup folder has grown large (layout "Wclean_remind").
// "清理" opens the folder in Explorer for the teacher to clean and ends an earlier dismissal;
// "忽略" dismisses the reminder for seven days. The settings go through the reminder's own
// CSettingDlg, whose window is never created.
#pragma once

#include <functional>
#include <string>

#include <soui/SHostWnd.h>

#include "SettingDlg/SettingDlg.h"

class CCleanFolderDlg : public soui::SHostWnd {
public:
    // accountSource: the account the teacher typed at sign-in (ANSI code page); without a store
    // the program's is used.
    explicit CCleanFolderDlg(std::function<std::string()> accountSource, CSettingsStore* store = nullptr);

    void SetBackupFolder(const std::string& folder) { m_backupFolder = folder; }
    const std::string& GetBackupFolder() const { return m_backupFolder; }
    HRESULT SetSizeText(const std::wstring& text);
    CSettingDlg& GetSettings() { return m_settings; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;

    HRESULT OnClean();
    HRESULT OnIgnore();

private:
    BOOL m_bMsgHandled = TRUE;
    std::string m_backupFolder;
    std::function<std::string()> m_accountSource;
    CSettingDlg m_settings;
};
