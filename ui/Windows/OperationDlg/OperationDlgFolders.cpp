// The settings window, the manual choice of pictures, the web pages and the backup folder's size
// check with its reminder.
#include "OperationDlg/OperationDlg.h"

#include <process.h>
#include <stdio.h>
#include <time.h>
#include <wchar.h>

#include <new>
#include <vector>

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "ForegroundWindow.h"
#include "ImageImport/FolderIdentity.h"
#include "OperationDlg/OperationDlgSource.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TextEncoding.h"

namespace {

// Caption of the two message boxes that OnSelectPictures can show.
const wchar_t kReminderCaption[] = L"提醒";
const wchar_t kWrongFilesText[] = L"您选择的文件类型或大小不符合，系统仅支持jpg（50kb～30mb）格式的图片";
const wchar_t kTooManyFilesText[] = L"我们最多支持1023个文件~(^_^)!";
// Used by ShouldRemind to turn the seconds since the ignore time into whole days.
const long long kSecondsPerDay = 86400;
// Whole days that must pass after an ignore before the size reminder can be shown again.
const long long kIgnoreDays = 7;

// What the size check's thread measures and hands to the window.
struct BackupFolderSize {
    // The backup folder, converted from the ANSI settings value.
    std::wstring folder;
    // Size limit as text, read with _wtoi in ShouldRemind, in megabytes of 1,000,000 bytes.
    std::wstring threshold;
    int ignoreFlag = 0;
    long long ignoreTime = 0;
    // Filled by the measuring thread and read by OnBackupFolderSize.
    unsigned long long bytes = 0;
    HWND window = nullptr;
    // Points at m_cancelSize. Once it is nonzero, the thread stops measuring and frees the record
    // itself.
    volatile LONG* cancel = nullptr;
};

// Thread body. The record belongs to the thread until it is posted successfully. After that,
// OnBackupFolderSize or WaitForSizeThread frees it. On cancel or a failed post, the thread deletes
// it here.
unsigned __stdcall MeasureBackupFolder(void* parameter)
{
    BackupFolderSize* job = static_cast<BackupFolderSize*>(parameter);
    COperationDlg::GetFolderSize(job->folder, &job->bytes, job->cancel);
    // Compare-exchange with equal values is an atomic read of the cancel flag.
    if (InterlockedCompareExchange(job->cancel, 0, 0) != 0 ||
        !::PostMessageW(job->window, WM_BACKUP_FOLDER_SIZE, 0, reinterpret_cast<LPARAM>(job)))
        delete job;
    return 0;
}

// The path in the form without the 260-character limit.
std::wstring LongPath(const std::wstring& path)
{
    // Already in the long form: returned unchanged.
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    // A drive path, e.g. "C:\a" becomes "\\?\C:\a".
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    // A share path, e.g. "\\srv\s" becomes "\\?\UNC\srv\s". Relative paths are returned unchanged.
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

bool IsWebAddress(const std::wstring& address)
{
    const bool http = _wcsnicmp(address.c_str(), L"http://", 7) == 0 && address.size() > 7;
    const bool https = _wcsnicmp(address.c_str(), L"https://", 8) == 0 && address.size() > 8;
    if (!http && !https)
        return false;
    for (const wchar_t c : address) {
        if (c <= L' ' || c == 0x7F || c == L'"')
            return false;
    }
    return true;
}

}  // namespace

// The settings window is created once, owned by the active window, and sent WM_INITDIALOG by hand.
// Later calls only center and show it.
void COperationDlg::ShowSettingsWindow()
{
    if (!m_settingDlg->IsWindow()) {
        if (!m_settingDlg->Create(::GetActiveWindow()))
            return;
        m_settingDlg->SendMessage(WM_INITDIALOG);
    }
    m_settingDlg->CenterWindow(m_hWnd);
    m_settingDlg->ShowWindow(SW_SHOW);
}

void COperationDlg::OnSelectPictures()
{
    // One buffer receives the directory and all names chosen in the multi-select dialog.
    std::vector<wchar_t> buffer(kFileDialogBufferChars, 0);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = ::GetForegroundWindow();
    dialog.lpstrFilter = GetImageFileFilter();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kFileDialogBufferChars;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    const BOOL chosen = GetSystemDialogs()->ShowOpenFileDialog(&dialog);
    // The classified names are kept in m_imageChoice, split into accepted, refused and too large.
    if (chosen)
        ClassifySelectedFiles(buffer.data(), buffer.size(), &m_imageChoice);
    // The possibly large buffer is freed before any message box or upload.
    buffer.clear();
    buffer.shrink_to_fit();

    // A cancelled dialog, or a choice that classified nothing, ends silently.
    if (!chosen ||
        (m_imageChoice.accepted.empty() && m_imageChoice.refused.empty() && m_imageChoice.tooLarge.empty()))
        return;
    // A single refused or too large file rejects the whole choice with one message.
    if (!m_imageChoice.tooLarge.empty() || !m_imageChoice.refused.empty()) {
        GetSystemDialogs()->ShowMessageBox(nullptr, kWrongFilesText, kReminderCaption, MB_OK);
        return;
    }
    if (m_imageChoice.accepted.size() > kMaxManualFiles) {
        GetSystemDialogs()->ShowMessageBox(nullptr, kTooManyFilesText, kReminderCaption, MB_OK);
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(m_imageChoice.accepted.size());
    // Paths are converted to the thread's ANSI code page before being handed to the controller.
    for (const std::wstring& path : m_imageChoice.accepted)
        paths.push_back(WideToAnsi(path, CP_THREAD_ACP));
    // The pictures go to the exam shown now, whose plan must be there to take them; otherwise the
    // teacher chooses the exam first.
    if (!ShownExamHasPlan() || !m_controller->UploadManualFiles(paths)) {
        ShowControl(L"wnd_cover_ban_operation", true);
        ShowControl(L"wnd_choose_mission_tip", true);
    }
}

HRESULT COperationDlg::ChooseFolder(std::wstring* folder)
{
    // Empty or failed choices leave an empty string and return E_FAIL.
    if (FAILED(m_controller->BrowseForFolder(GetForegroundWindow(), folder)) || folder->empty()) {
        folder->clear();
        return E_FAIL;
    }
    return S_OK;
}

void COperationDlg::OnImportImageFolder()
{
    std::wstring folder;
    if (FAILED(ChooseFolder(&folder)))
        return;
    // The watched folder into itself would only copy its pages onto themselves.
    if (CFolderIdentity::IsSameFolder(folder, m_controller->GetMonitoredFolder())) {
        OMBI_ASSERT_OUT(operation_dlg::kAssertSource, L"folder != scan folder",
                              L"importing the scan folder into itself");
        return;
    }
    m_controller->ImportImageFolder(folder);
}

bool COperationDlg::OpenWebPage(const std::string& url)
{
    if (url.empty())
        return false;
    // The URL arrives as UTF-8 and is widened before it is checked.
    const std::wstring address = Utf8ToWide(url);
    // The address may come from the platform: only a web address reaches the browser, never a
    // local path or a program, and nothing that could break out of its quotes.
    if (!IsWebAddress(address))
        return false;
    ISystemDialogs* shell = GetSystemDialogs();
    // A ShellExecuteFile result above 32 counts as success. Otherwise explorer.exe is started with
    // the quoted address.
    if (shell->ShellExecuteFile(nullptr, L"open", L"iexplore.exe", address, SW_SHOW) > 32)
        return true;
    return shell->StartProcess(L"explorer.exe " + QuoteCommandArgument(address), CREATE_NEW_CONSOLE, SW_SHOWNORMAL);
}

// Megabytes are bytes divided by 1,000,000 and compared with the integer value of the threshold.
// With ignoreFlag 1, whole days since ignoreTime must also reach 7. Example: 1,500,000,000 bytes
// against "1000" is reached, but an ignore 259,200 seconds ago gives 3 days, so no reminder.
bool COperationDlg::ShouldRemind(unsigned long long bytes, const std::wstring& threshold, int ignoreFlag,
                                 long long ignoreTime, long long now)
{
    const double megabytes = static_cast<double>(bytes) / 1000000.0;
    const bool reached = megabytes >= static_cast<double>(_wtoi(threshold.c_str()));
    if (ignoreFlag == 1)
        return reached && (now - ignoreTime) / kSecondsPerDay >= kIgnoreDays;
    return reached;
}

bool COperationDlg::CheckBackupFolderSize()
{
    // Only one measuring thread runs at a time. A call while one runs does nothing and returns
    // false.
    if (m_sizeThread)
        return false;
    // Settings are reloaded for the current account, and the clean dialog gets the folder, before
    // the clean flag is checked.
    m_settingDlg->SetAccount(m_account);
    m_settingDlg->LoadSettings();
    const std::string folder = m_settingDlg->GetBackupFolder();
    m_cleanFolderDlg->SetBackupFolder(folder);

    std::unique_ptr<BackupFolderSize> job(new (std::nothrow) BackupFolderSize);
    if (!job)
        return false;
    int clean = 0;
    m_settingDlg->GetValues(&job->threshold, &clean, &job->ignoreFlag, &job->ignoreTime);
    // The check runs only when the clean setting is 1. Otherwise the unique_ptr frees the record.
    if (clean != 1)
        return false;
    job->folder = AnsiToWide(folder, CP_ACP);
    job->window = m_hWnd;
    job->cancel = &m_cancelSize;
    // The flag is cleared before the thread starts, so a cancel from an earlier run cannot stop
    // this one.
    InterlockedExchange(&m_cancelSize, 0);
    // The folder can hold thousands of scans: it is measured on a thread of its own.
    const uintptr_t thread = _beginthreadex(nullptr, 0, &MeasureBackupFolder, job.get(), 0, nullptr);
    if (!thread)
        return false;
    // Ownership passes to the thread only after it has started. If the start fails, the record is
    // freed on return.
    job.release();
    m_sizeThread = reinterpret_cast<HANDLE>(thread);
    return true;
}

// Sets the cancel flag and blocks until the thread ends. Results it posted before stopping are
// then removed from this window's queue and freed.
void COperationDlg::WaitForSizeThread()
{
    if (!m_sizeThread)
        return;
    InterlockedExchange(&m_cancelSize, 1);
    ::WaitForSingleObject(m_sizeThread, INFINITE);
    ::CloseHandle(m_sizeThread);
    m_sizeThread = nullptr;
    // A result already posted is freed with the message queue's other messages of this window.
    MSG message;
    while (::PeekMessageW(&message, m_hWnd, WM_BACKUP_FOLDER_SIZE, WM_BACKUP_FOLDER_SIZE, PM_REMOVE))
        delete reinterpret_cast<BackupFolderSize*>(message.lParam);
}

void COperationDlg::OnBackupFolderSize(LPARAM measured)
{
    // The record is owned from here on and freed on every return.
    std::unique_ptr<BackupFolderSize> result(reinterpret_cast<BackupFolderSize*>(measured));
    // The posting thread is about to end, so waiting on it is short. Closing the handle here lets
    // CheckBackupFolderSize start a new run.
    if (m_sizeThread) {
        ::WaitForSingleObject(m_sizeThread, INFINITE);
        ::CloseHandle(m_sizeThread);
        m_sizeThread = nullptr;
    }
    if (!result)
        return;
    if (!ShouldRemind(result->bytes, result->threshold, result->ignoreFlag, result->ignoreTime,
                      static_cast<long long>(_time64(nullptr))))
        return;
    wchar_t text[128];
    // Size in megabytes with two decimals, e.g. 1,234,567,890 bytes gives 1234.57.
    _snwprintf(text, 128, L"您的文件已有%0.2fMB，请您及时清理！", static_cast<double>(result->bytes) / 1000000.0);
    // _snwprintf may leave the buffer unterminated when the text fills it, so the last character
    // is set to zero.
    text[127] = 0;
    ShowCleanFolderReminder(text);
}

HRESULT COperationDlg::ShowCleanFolderReminder(const std::wstring& text)
{
    // The reminder window is created once with this window as owner. Its text is set after it is
    // shown.
    if (!m_cleanFolderDlg->IsWindow()) {
        if (!m_cleanFolderDlg->Create(m_hWnd))
            return E_FAIL;
        m_cleanFolderDlg->SendMessage(WM_INITDIALOG);
    }
    m_cleanFolderDlg->CenterWindow(m_hWnd);
    m_cleanFolderDlg->ShowWindow(SW_SHOW);
    // Brings this window to the front so the reminder is not hidden behind other programs.
    ForceForegroundWindow(m_hWnd);
    return m_cleanFolderDlg->SetSizeText(text);
}

// Adds the size of every file under the folder to *total, which is not reset first. It returns 1
// only when the root itself cannot be listed, and 0 otherwise. Folders that cannot be listed later
// are skipped.
int COperationDlg::GetFolderSize(const std::wstring& folder, unsigned long long* total, volatile LONG* cancel)
{
    std::wstring root = folder;
    // Trailing separators are removed, but a drive root such as "C:\" keeps its backslash.
    while (root.size() > 3 && (root.back() == L'\\' || root.back() == L'/'))
        root.pop_back();
    // A stack of folders still to list replaces recursion, so deep trees use heap memory, not call
    // depth.
    std::vector<std::wstring> pending(1, LongPath(root));
    bool first = true;
    while (!pending.empty()) {
        // Cancel is checked between folders, so a run stops after the folder it is listing.
        if (cancel && InterlockedCompareExchange(cancel, 0, 0) != 0)
            break;
        const std::wstring current = pending.back();
        pending.pop_back();
        // Example: "\\?\D:\backup" gives the pattern "\\?\D:\backup\*", and "\\?\C:\" gives
        // "\\?\C:\*".
        const std::wstring pattern = current + (current.back() == L'\\' ? L"*" : L"\\*");
        WIN32_FIND_DATAW entry;
        HANDLE search = ::FindFirstFileW(pattern.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            if (first)
                return 1;
            continue;
        }
        first = false;
        do {
            if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
                continue;
            // Junctions and symbolic links lead elsewhere (possibly back up the tree): not followed.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            const std::wstring path = current + (current.back() == L'\\' ? L"" : L"\\") + entry.cFileName;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                pending.push_back(path);
            else
                *total += (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    return 0;
}
