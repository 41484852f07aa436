/*
 * A reminder window on the layout Wclean_remind that shows the backup folder's size. Its buttons
 * either open the backup folder in Explorer and clear the account's ignored mark, or store the
 * current time as that mark; both then hide the window, as closing it does. The account is asked
 * of accountSource at each click, so it is whoever is signed in at that moment.
 */
#include "CleanFolderDlg/CleanFolderDlg.h"

#include <time.h>

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "FileHelper.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TextEncoding.h"

CCleanFolderDlg::CCleanFolderDlg(std::function<std::string()> accountSource, CSettingsStore* store)
    : soui::SHostWnd(L"LAYOUT:Wclean_remind"), m_accountSource(std::move(accountSource)), m_settings(store)
{
}

HRESULT CCleanFolderDlg::SetSizeText(const std::wstring& text)
{
    soui::SWindow* size = FindChildByName(L"text_remind_folder_size");
    if (!size) {
        OMBI_ASSERT_OUT(L"CleanFolderDlg\\CleanFolderDlg", L"text_remind_folder_size",
                              L"control missing from the layout");
        return E_FAIL;
    }
    size->SetWindowText(text);
    return S_OK;
}

BOOL CCleanFolderDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                           DWORD mapId)
{
    // Every message is marked handled first; the whole mouse range goes to OnMouseEvent except
    // double-clicks, which return 0 and reach nothing.
    m_bMsgHandled = TRUE;
    switch (message) {
    case WM_INITDIALOG:
        result = 1;
        return TRUE;
    // Closing only hides the window, so the same object can be shown again.
    case WM_CLOSE:
        ShowWindow(SW_HIDE);
        result = 0;
        return TRUE;
    default:
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            result = message == WM_LBUTTONDBLCLK ? 0 : OnMouseEvent(message, wParam, lParam);
            return TRUE;
        }
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

BOOL CCleanFolderDlg::OnFireEvent(soui::EventArgs* e)
{
    // Anything but a command event, or a command from an unknown control, returns FALSE and counts
    // as not handled.
    if (!e || e->id != soui::EVT_CMD)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    if (name == L"btn_close_clean_folder_remind")
        ShowWindow(SW_HIDE);
    else if (name == L"btn_clean_do")
        OnClean();
    else if (name == L"btn_clean_ignore")
        OnIgnore();
    else
        return FALSE;
    return TRUE;
}

HRESULT CCleanFolderDlg::OnClean()
{
    std::string path = m_backupFolder;
    // A trailing backslash is added only to a non-empty path; an empty m_backupFolder stays empty.
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    CreateDirectoryRecursive(path);
    // Quoted, so that Explorer takes a folder with blanks or commas as one path.
    GetSystemDialogs()->ShellExecuteFile(nullptr, L"open", L"explorer.exe",
                                     QuoteCommandArgument(AnsiToWide(path, CP_THREAD_ACP)), SW_SHOW);
    m_settings.SetAccount(m_accountSource ? m_accountSource() : std::string());
    m_settings.ClearIgnored();
    ShowWindow(SW_HIDE);
    return 0;
}

HRESULT CCleanFolderDlg::OnIgnore()
{
    m_settings.SetAccount(m_accountSource ? m_accountSource() : std::string());
    // The mark is seconds since the Unix epoch, as _time64 gives them.
    m_settings.SetIgnored(static_cast<long long>(_time64(nullptr)));
    ShowWindow(SW_HIDE);
    return 1;
}
