/*
 * Shows and edits one account's settings kept in m_values and persists them through the store.
 * LoadSettings replaces the fields from the account's record, SaveSettings writes the fields whose
 * bits are set in m_changed, and both clear those bits. The setters only mark their bit, so
 * changes pile up until the next save. The window copies m_values into its controls on
 * WM_INITDIALOG, and on close it copies them back, saves and only hides. The size box is kept to
 * digits, and a backup folder at or inside a scan folder is refused.
 */
#include "SettingDlg/SettingDlg.h"

#include <stdlib.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SRichEdit.h>
#include <soui/SSpinButtonCtrl.h>

#include <shlobj.h>

#include "FileHelper.h"
#include "ScannerMonitor/ScanFolderBackup.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TextEncoding.h"

namespace {

const wchar_t kAssertSource[] = L"SettingDlg\\SettingDlg";
const wchar_t kFolderPickerTitle[] = L"文件浏览对话框";
const wchar_t kBackupInScanFolderText[] = L"备份目录不能是扫描目录或扫描目录中的文件夹，请选择其他目录";
const wchar_t kBackupInScanFolderCaption[] = L"提示";
const ULONG kTipMilliseconds = 3000;

void ReportMissingControl(int line, LPCWSTR name)
{
    QuarneBase::AssertOut(kAssertSource, line, name, L"control missing from the layout");
}

}  // namespace

// A null store means the process-wide instance. Starting from Defaults gives an object that never
// loads usable values.
CSettingDlg::CSettingDlg(CSettingsStore* store)
    : soui::SHostWnd(L"LAYOUT:XML_Setting"),
      m_store(store ? store : &CSettingsStore::GetInstance()),
      m_values(CSettingsStore::Defaults()),
      m_tipTimer(this)
{
}

// A pending tip timer (any id other than -1) is killed before the callback object is released; the
// window is destroyed only if it exists.
CSettingDlg::~CSettingDlg()
{
    if (m_tipTimerId != static_cast<ULONG>(-1))
        QuarneBase::KillTimer(m_tipTimerId);
    m_tipTimer.Reset();
    if (IsWindow())
        DestroyWindow();
}

int CSettingDlg::LoadSettings()
{
    // m_recordPresent keeps the store's answer on whether the account had a record.
    m_recordPresent = m_store->Load(m_account, &m_values);
    m_changed = 0;
    return 0;
}

int CSettingDlg::SaveSettings()
{
    m_store->Save(m_account, &m_values, m_changed);
    m_changed = 0;
    return 0;
}

void CSettingDlg::GetValues(std::wstring* sizeLimit, int* cleanFlag, int* ignoreFlag, long long* ignoreTime) const
{
    *sizeLimit = m_values.sizeLimit;
    *cleanFlag = m_values.cleanFlag;
    *ignoreFlag = m_values.ignoreFlag;
    *ignoreTime = m_values.ignoreTime;
}

void CSettingDlg::ClearIgnored()
{
    // Loading first replaces m_values and clears m_changed, so any setter change not yet saved is
    // dropped. The save then writes only the two ignore fields over the stored record.
    LoadSettings();
    m_values.ignoreFlag = 0;
    m_values.ignoreTime = 0;
    m_changed |= CSettingsStore::kIgnoreFlag | CSettingsStore::kIgnoreTime;
    SaveSettings();
}

void CSettingDlg::SetIgnored(long long time)
{
    LoadSettings();
    m_values.ignoreFlag = 1;
    m_values.ignoreTime = time;
    m_changed |= CSettingsStore::kIgnoreFlag | CSettingsStore::kIgnoreTime;
    SaveSettings();
}

void CSettingDlg::SetBackupFolder(const std::string& folder)
{
    m_values.backupFolder = folder;
    m_changed |= CSettingsStore::kBackupFolder;
}

void CSettingDlg::SetCleanFlag(int clean)
{
    m_values.cleanFlag = clean;
    m_changed |= CSettingsStore::kCleanFlag;
}

void CSettingDlg::SetSizeLimit(const std::wstring& limit)
{
    m_values.sizeLimit = limit;
    m_changed |= CSettingsStore::kSizeLimit;
}

BOOL CSettingDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                       DWORD mapId)
{
    // Reset for every message before dispatch.
    m_bMsgHandled = TRUE;
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return TRUE;
    case WM_CLOSE:
        OnClose();
        result = 0;
        return TRUE;
    // Commands with lParam zero (no control window) are swallowed with result 0; control
    // notifications go on to the base class.
    case WM_COMMAND:
        // Notifications of the native text boxes inside the window belong to the window kit.
        if (lParam == 0) {
            result = 0;
            return TRUE;
        }
        break;
    default:
        // Every mouse message goes to OnMouseEvent and never reaches the base class; a left double
        // click is swallowed with result 0.
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            result = message == WM_LBUTTONDBLCLK ? 0 : OnMouseEvent(message, wParam, lParam);
            return TRUE;
        }
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

BOOL CSettingDlg::OnFireEvent(soui::EventArgs* e)
{
    if (!e)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    // Commands are dispatched by the source's name; FALSE tells the caller that the event was not
    // handled here.
    if (e->id == soui::EVT_CMD) {
        if (name == L"btn_close")
            OnClose();
        else if (name == L"btn_change_dir")
            OnChangeDir();
        else if (name == L"btn_open_dir")
            OnOpenDir();
        else if (name == L"btn_filemgr_tab")
            ShowFileManagerTab();
        else if (name == L"btn_about_tab")
            ShowAboutTab();
        else
            return FALSE;
        return TRUE;
    }
    if (e->id == soui::EVT_RE_NOTIFY && name == L"edit_spin_folder_size") {
        // Of the size box's rich-edit notifications, only EN_CHANGE is handled.
        if (static_cast<soui::EventRENotify*>(e)->iNotify != EN_CHANGE)
            return FALSE;
        OnSizeEditChange();
        return TRUE;
    }
    return FALSE;
}

LRESULT CSettingDlg::OnInitDialog()
{
    soui::SWindow* check = FindChildByName(L"check_clean_folder");
    soui::SWindow* edit = FindChildByName(L"edit_spin_folder_size");
    soui::SWindow* spin = FindChildByName(L"spinBtn_clean_folder");
    // All three controls are required; only the first missing name is reported, and no control is
    // written.
    if (!check || !edit || !spin) {
        ReportMissingControl(__LINE__, !check ? L"check_clean_folder" : !edit ? L"edit_spin_folder_size"
                                                                          : L"spinBtn_clean_folder");
        return E_FAIL;
    }
    check->SetCheck(m_values.cleanFlag ? TRUE : FALSE);
    edit->SetWindowText(m_values.sizeLimit);
    // The spin's value attribute gets the same text, so box and spin start on the same number.
    spin->SetAttribute(L"value", m_values.sizeLimit);

    if (soui::SWindow* folder = FindChildByName(L"file_folder_edit"))
        folder->SetWindowText(AnsiToWide(m_values.backupFolder, CP_THREAD_ACP));
    if (soui::SWindow* version = FindChildByName(L"text_version_about")) {
        wchar_t text[64];
        _snwprintf(text, 64, L"%ls %ls%ls", L"版本信息:", L"阅卷系统", L"1.8.8");
        text[63] = 0;
        version->SetWindowText(text);
    }
    return 0;
}

HRESULT CSettingDlg::OnClose()
{
    soui::SWindow* check = FindChildByName(L"check_clean_folder");
    soui::SWindow* edit = FindChildByName(L"edit_spin_folder_size");
    if (!check || !edit) {
        ReportMissingControl(__LINE__, !check ? L"check_clean_folder" : L"edit_spin_folder_size");
        return E_FAIL;
    }
    SetCleanFlag(check->IsChecked() ? 1 : 0);
    // _wtoi yields 0 for an empty or non-numeric box, which is stored as "1". For example, "007"
    // becomes 7 and is stored and shown again as "7".
    const int limit = _wtoi(edit->GetWindowText().c_str());
    SetSizeLimit(limit == 0 ? std::wstring(L"1") : std::to_wstring(limit));
    edit->SetWindowText(m_values.sizeLimit);
    // The save writes the two fields set just above plus any change made since the last load or
    // save.
    SaveSettings();
    ShowWindow(SW_HIDE);
    return S_OK;
}

void CSettingDlg::OnSizeEditChange()
{
    soui::SRichEdit* edit = FindChildByName2<soui::SRichEdit>(L"edit_spin_folder_size");
    if (!edit) {
        ReportMissingControl(__LINE__, L"edit_spin_folder_size");
        return;
    }
    // Walks the text and keeps its digits. At each non-digit, the box is rewritten with the digits
    // gathered so far, the tip is shown and the tip timer is restarted. For example, "12a" leaves
    // "12" in the box and 12 in the spin.
    const std::wstring text = edit->GetWindowText();
    std::wstring digits;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            digits += c;
            continue;
        }
        edit->SetWindowText(digits);
        soui::SWindow* tip = FindChildByName(L"wnd_no_illegal_tip");
        if (!tip) {
            ReportMissingControl(__LINE__, L"wnd_no_illegal_tip");
            return;
        }
        tip->SetVisible(TRUE, TRUE);
        m_tipTimer->SetCallback(&CSettingDlg::OnTipTimer);
        // The earlier timer is killed, so only the newest id in m_tipTimerId matches in
        // OnTipTimer.
        if (m_tipTimerId != static_cast<ULONG>(-1))
            QuarneBase::KillTimer(m_tipTimerId);
        QuarneBase::SetTimer(kTipMilliseconds, FALSE, m_tipTimer.Get(), 0, &m_tipTimerId);
    }
    soui::SSpinButtonCtrl* spin = FindChildByName2<soui::SSpinButtonCtrl>(L"spinBtn_clean_folder");
    if (!spin) {
        ReportMissingControl(__LINE__, L"spinBtn_clean_folder");
        return;
    }
    const int value = _wtoi(digits.c_str());
    // An empty or all-zero result sets the spin to 1, as OnClose stores it.
    spin->SetValue(value == 0 ? 1 : value, false);
    // The caret goes to the end of the rewritten text.
    const int end = static_cast<int>(edit->GetWindowText().size());
    edit->SetSel(end, end);
}

HRESULT CSettingDlg::OnTipTimer(ULONG timerId, ULONG_PTR, ULONG)
{
    // Ticks of any other timer id are ignored with S_FALSE.
    if (timerId != m_tipTimerId)
        return S_FALSE;
    QuarneBase::KillTimer(m_tipTimerId);
    // -1 marks "no timer" for the destructor and for the next restart.
    m_tipTimerId = static_cast<ULONG>(-1);
    m_tipTimer->SetCallback(nullptr);
    soui::SWindow* tip = FindChildByName(L"wnd_no_illegal_tip");
    if (!tip) {
        ReportMissingControl(__LINE__, L"wnd_no_illegal_tip");
        return E_FAIL;
    }
    tip->SetVisible(FALSE, TRUE);
    return S_OK;
}

void CSettingDlg::OnChangeDir()
{
    std::wstring folder;
    // A cancelled or failed choice changes nothing.
    if (!GetSystemDialogs()->BrowseForFolder(nullptr, kFolderPickerTitle, BIF_RETURNONLYFSDIRS, &folder))
        return;
    if (m_scanFolders) {
        // The chosen folder is refused with a warning when it is the same as, or inside, any scan
        // folder; nothing is changed then.
        for (const std::wstring& scanFolder : m_scanFolders()) {
            if (!CScanFolderBackup::IsSameOrInside(folder, scanFolder))
                continue;
            GetSystemDialogs()->ShowMessageBox(m_hWnd, kBackupInScanFolderText, kBackupInScanFolderCaption,
                                               MB_OK | MB_ICONWARNING);
            return;
        }
    }
    // Choosing a folder marks the record as present, ends any dismissal of the reminder and stores
    // the folder in the ANSI code page. None of this reaches the store until the next
    // SaveSettings.
    m_recordPresent = true;
    m_values.ignoreFlag = 0;
    m_values.ignoreTime = 0;
    m_changed |= CSettingsStore::kIgnoreFlag | CSettingsStore::kIgnoreTime;
    SetBackupFolder(WideToAnsi(folder, CP_THREAD_ACP));
    if (soui::SWindow* edit = FindChildByName(L"file_folder_edit"))
        edit->SetWindowText(folder);
}

void CSettingDlg::OnOpenDir()
{
    std::string path = m_values.backupFolder;
    // A trailing backslash is added when missing, and the folder is created before Explorer is
    // asked to open it.
    if (path.empty() || path.back() != '\\')
        path += '\\';
    CreateDirectoryRecursive(path);
    // Quoted, so that Explorer takes a folder with blanks or commas as one path.
    GetSystemDialogs()->ShellExecuteFile(nullptr, L"open", L"explorer.exe",
                                     QuoteCommandArgument(AnsiToWide(path, CP_THREAD_ACP)), SW_SHOW);
}

void CSettingDlg::ShowTab(bool fileManager)
{
    // Each page is a pair of a side button and a panel; the two pairs are shown opposite each
    // other, and missing controls are skipped without a report.
    static const wchar_t* const kFilePage[] = {L"left_btn_list_tab1", L"setting_filemgr"};
    static const wchar_t* const kAboutPage[] = {L"left_btn_list_tab2", L"setting_about"};
    for (const wchar_t* name : kFilePage)
        if (soui::SWindow* control = FindChildByName(name))
            control->SetVisible(fileManager ? TRUE : FALSE, TRUE);
    for (const wchar_t* name : kAboutPage)
        if (soui::SWindow* control = FindChildByName(name))
            control->SetVisible(fileManager ? FALSE : TRUE, TRUE);
}

void CSettingDlg::ShowFileManagerTab() { ShowTab(true); }
void CSettingDlg::ShowAboutTab() { ShowTab(false); }

void CSettingDlg::SelectTab(int page)
{
    // Pages other than 0 and 1 are ignored.
    if (page == 0)
        ShowTab(true);
    else if (page == 1)
        ShowTab(false);
}
