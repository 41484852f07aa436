#include "ScannerMonitor/ScannerMonitorController.h"
#include "TextEncoding.h"

#include <locale.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <wchar.h>

#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <base/at_exit_manager.h>

#include "AssertOut.h"
#include "FileHelper.h"
#include "ImageImport/ImageFolderImporter.h"
#include "ScannerMonitor/ScanFolderBackup.h"
#include "XLog.h"

namespace {

const wchar_t kSourceName[] = L"ScanMonitorController\\ScannerMonitorController";
const int kDefaultWaitTime = 6000;
const int kMinimumWaitTime = 3000;
const ULONG kTimerIntervalMs = 1000;
// A page still being written holds up the pages after it for at most this long.
const DWORD kOrderWaitMs = 10000;
// Longest path the monitor takes, as the scanner software's own limit.
const size_t kMaxPathLength = 259;

CScannerMonitorController* g_instance = nullptr;

std::wstring LowerCase(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return text;
}

// The text after the last "." of the path, or false when it has none.
bool ExtensionOf(const std::wstring& path, std::wstring* extension)
{
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    *extension = path.substr(dot + 1);
    return true;
}

bool IsJpegExtension(const std::wstring& lowerExtension)
{
    return lowerExtension == L"jpg" || lowerExtension == L"jpeg";
}

// A scanner's file still being written under its temporary name.
bool IsTemporaryJpegName(const std::wstring& path)
{
    return path.find(L".tmp.jpg") != std::wstring::npos || path.find(L".tmp.jpeg") != std::wstring::npos;
}

enum class FileState { Complete, BeingWritten, Gone };

// A file that its writer still holds open for writing cannot be opened without write sharing.
// Delete sharing lets a backup that removes the file meanwhile go on.
FileState StateOf(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return FileState::Complete;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return FileState::Gone;
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? FileState::BeingWritten
                                                                           : FileState::Complete;
}

std::wstring LowerCasePath(std::wstring path)
{
    if (!path.empty())
        CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
    return path;
}

bool IsPageName(const std::wstring& path)
{
    std::wstring extension;
    return ExtensionOf(path, &extension) && IsJpegExtension(LowerCase(extension)) && !IsTemporaryJpegName(path);
}

// Every page of the folder and of its sub-folders.
void CollectPages(const std::wstring& folder, std::vector<std::wstring>& pages)
{
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L".."))
            continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                CollectPages(path, pages);
        } else if (IsPageName(path)) {
            pages.push_back(path);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

bool SizeAndWriteOf(const std::wstring& path, ULONGLONG* size, ULONGLONG* written)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    *size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    *written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

void DestroyInstance(void*)
{
    delete g_instance;
    g_instance = nullptr;
}

}  // namespace

const wchar_t CScannerMonitorController::kDefaultFolderName[] = L"Ombi阅卷扫描目录";

CScannerMonitorController* CScannerMonitorController::GetInstance()
{
    if (!g_instance) {
        g_instance = new CScannerMonitorController();
        base::AtExitManager::RegisterCallback(&DestroyInstance, nullptr);
    }
    return g_instance;
}

CScannerMonitorController::CScannerMonitorController()
{
    m_watcher.SetCallback([this](DWORD action, const std::wstring& name, ULONG_PTR) { OnDirectoryChange(action, name); });
}

IScanMonitorHost* CScannerMonitorController::Host()
{
    base::AutoLock hold(m_lock);
    return m_host;
}

void CScannerMonitorController::SetHost(IScanMonitorHost* host)
{
    base::AutoLock hold(m_lock);
    m_host = host;
}

void CScannerMonitorController::SetTickSource(TickSource source)
{
    base::AutoLock hold(m_lock);
    m_tickSource = source;
}

DWORD CScannerMonitorController::Now()
{
    TickSource source;
    {
        base::AutoLock hold(m_lock);
        source = m_tickSource;
    }
    return source ? source() : GetTickCount();
}

int CScannerMonitorController::GetWaitTime()
{
    base::AutoLock hold(m_lock);
    return m_waitTime;
}

DWORD CScannerMonitorController::GetLastFileTick()
{
    base::AutoLock hold(m_lock);
    return m_lastFileTick;
}

std::wstring CScannerMonitorController::GetFolder()
{
    base::AutoLock hold(m_lock);
    return m_folder;
}

std::vector<std::wstring> CScannerMonitorController::GetPagesLeftFromBefore()
{
    base::AutoLock hold(m_lock);
    return m_pagesLeftFromBefore;
}

HRESULT CScannerMonitorController::StartTimer()
{
    LONG waitTime = kDefaultWaitTime;
    CComPtr<IDebugSet> settings;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet,
                                             reinterpret_cast<void**>(&settings))) &&
        settings)
        settings->GetInt(L"general", L"scanner_wait_time", &waitTime);
    if (waitTime < kMinimumWaitTime)
        waitTime = kDefaultWaitTime;
    {
        base::AutoLock hold(m_lock);
        m_waitTime = waitTime;
    }

    if (!m_timer)
        m_timer.Create(this, &CScannerMonitorController::OnTimer);
    else
        m_timer->SetCallback(&CScannerMonitorController::OnTimer);
    if (m_timerId != static_cast<ULONG>(-1)) {
        QuarneBase::KillTimer(m_timerId);
        m_timerId = static_cast<ULONG>(-1);
    }
    if (m_timer)
        QuarneBase::SetTimer(kTimerIntervalMs, TRUE, m_timer.Get(), 0, &m_timerId);
    return 0;
}

HRESULT CScannerMonitorController::StopTimer(bool detach)
{
    if (m_timerId != static_cast<ULONG>(-1)) {
        QuarneBase::KillTimer(m_timerId);
        m_timerId = static_cast<ULONG>(-1);
    }
    if (detach)
        m_timer.Reset();
    return 0;
}

void CScannerMonitorController::OfferUnfinishedFiles()
{
    DeliverWaitingFiles();
}

void CScannerMonitorController::DeliverWaitingFiles()
{
    for (;;) {
        std::vector<std::wstring> ready;
        IImageSaveObserver* observer;
        {
            base::AutoLock hold(m_lock);
            if (m_delivering || m_deliveriesPaused)
                return;
            observer = m_observer;
            const DWORD now = m_tickSource ? m_tickSource() : GetTickCount();
            for (auto it = m_waitingFiles.begin(); it != m_waitingFiles.end();) {
                const FileState state = StateOf(it->path);
                if (state == FileState::BeingWritten) {
                    if (now - it->since < kOrderWaitMs)
                        break;
                    ++it;  // held up the pages after it for too long: they go first
                    continue;
                }
                if (state == FileState::Complete && m_handledPaths.insert(it->path).second)
                    ready.push_back(it->path);
                it = m_waitingFiles.erase(it);
            }
            if (ready.empty() || !observer)
                return;
            m_lastFileTick = now;
            m_delivering = true;
        }
        for (const std::wstring& path : ready) {
            ImageSaveRecord record;
            record.path = path;
            observer->OnImageSaved(record);
        }
        base::AutoLock hold(m_lock);
        m_delivering = false;
    }
}

void CScannerMonitorController::PauseDeliveries()
{
    for (;;) {
        {
            base::AutoLock hold(m_lock);
            m_deliveriesPaused = true;
            if (!m_delivering)
                return;
        }
        // A hand-over on another thread is under way; it takes no longer than the controller needs
        // to note the files.
        Sleep(5);
    }
}

void CScannerMonitorController::ResumeDeliveries()
{
    base::AutoLock hold(m_lock);
    m_deliveriesPaused = false;
}

void CScannerMonitorController::NotePagesFromBefore()
{
    const std::wstring folder = GetFolder();
    std::vector<std::wstring> pages;
    if (!folder.empty())
        CollectPages(folder, pages);
    std::set<std::wstring> held;
    if (IScanMonitorHost* host = Host()) {
        for (const std::wstring& path : host->GetUnsentImagePaths())
            held.insert(LowerCasePath(path));
    }
    std::map<std::wstring, PageStamp> before;
    std::vector<std::wstring> left;
    for (const std::wstring& page : pages) {
        PageStamp stamp;
        if (!SizeAndWriteOf(page, &stamp.size, &stamp.written))
            continue;
        const std::wstring key = LowerCasePath(page);
        before[key] = stamp;
        // A page the controller keeps for its retry is its own; the others are left over.
        if (!held.count(key))
            left.push_back(page);
    }
    {
        base::AutoLock hold(m_lock);
        m_pagesBefore.swap(before);
        m_pagesLeftFromBefore = left;
    }
    if (left.empty())
        return;
    XLog(64, L"扫描开始前扫描目录中留有%d张图片，不作为本次扫描的图片上传", static_cast<int>(left.size()));
    for (const std::wstring& page : left)
        XLog(64, L"留在扫描目录中的图片：%s", page.c_str());
    if (IScanMonitorHost* host = Host())
        host->OnPagesLeftFromBefore(left);
}

bool CScannerMonitorController::IsPageFromBefore(const std::wstring& path)
{
    const std::wstring key = LowerCasePath(path);
    {
        base::AutoLock hold(m_lock);
        if (m_pagesBefore.find(key) == m_pagesBefore.end())
            return false;
    }
    // A page written anew under an old name is a new page.
    PageStamp now;
    if (!SizeAndWriteOf(path, &now.size, &now.written))
        return false;
    base::AutoLock hold(m_lock);
    const auto found = m_pagesBefore.find(key);
    return found != m_pagesBefore.end() && found->second == now;
}

HRESULT CScannerMonitorController::OnTimer(ULONG, ULONG_PTR, ULONG)
{
    OfferUnfinishedFiles();
    const DWORD now = Now();
    IScanMonitorHost* host = Host();
    if (!host)
        return 0;
    const ScanCounts counts = host->GetScanCounts();
    const int pending = counts.images - counts.uploaded;
    DWORD lastFileTick;
    int waitTime;
    {
        base::AutoLock hold(m_lock);
        lastFileTick = m_lastFileTick;
        waitTime = m_waitTime;
    }
    const bool waitOver = lastFileTick != 0 && now - lastFileTick >= static_cast<DWORD>(waitTime);

    // Every image not uploaded has failed: the teacher decides (retry or cancel), every second
    // while this lasts. A single failed image is one the scan's end uploaded on its own.
    if (pending > 0 && counts.failed == pending) {
        XLog(32, L"失败的图片张数和未处理的图片张数一致，说明扫描已经快结束了，需要显示上传失败面板");
        if (waitOver)
            host->ShowUploadFailedPanel();
        return 0;
    }
    // Images neither uploaded nor failed go in pairs; an odd one out is the scan's last image,
    // without a partner. The scan's end sends it on its own, whatever failed before it, so that
    // every scan comes to its end or to the failure panel.
    const int waiting = pending - counts.failed;
    if (waitOver && (pending <= 0 || waiting % 2 != 0))
        OnScanEnd();
    return 0;
}

HRESULT CScannerMonitorController::OnScanEnd()
{
    const int waitTime = GetWaitTime();
    XLog(32, L"%dms还没有数据接收到，认为扫描结束，监控到扫描结束，检查上传成功的数量和当前文件夹数量是否一致", waitTime);

    const std::vector<std::wstring> pendingFiles = ListPendingFiles();
    if (!pendingFiles.empty()) {
        for (const std::wstring& path : pendingFiles)
            HandleNewFile(path);
        base::AutoLock hold(m_lock);
        m_lastFileTick = Now();
        return 0;
    }

    XLog(32, L"%dms还没有数据接收到，认为扫描结束，监控到扫描结束", waitTime);
    IScanMonitorHost* host = Host();
    if (host) {
        const ScanCounts counts = host->GetScanCounts();
        const int waiting = counts.images - counts.uploaded - counts.failed;
        if (waiting % 2 != 0) {
            // The scan's last image has no partner. It goes up on its own (or is still on its way),
            // and the scan ends once it is uploaded, or shows the failure panel.
            host->UploadUnpairedImage();
            base::AutoLock hold(m_lock);
            m_lastFileTick = Now();
            return 0;
        }
        if (counts.failed > 0) {
            // A task with failed images ends only after the teacher's retry or cancel on the
            // failure panel; the panel shows once nothing else is on its way.
            if (waiting == 0)
                host->ShowUploadFailedPanel();
            return 0;
        }
    }

    IImageSaveObserver* observer;
    {
        base::AutoLock hold(m_lock);
        m_lastFileTick = 0;
        m_handledPaths.clear();
        observer = m_observer;
    }
    if (!observer) {
        OMBI_ASSERT_OUT(kSourceName, L"m_observer", L"scan end without an observer");
        return E_INVALIDARG;
    }
    ImageSaveRecord end;
    end.end = true;
    observer->OnImageSaved(end);
    if (host) {
        host->SendUploadEnd();
        host->HideConfirmUploadEndWindow();
    }
    return 0;
}

std::vector<std::wstring> CScannerMonitorController::ListPendingFiles()
{
    std::vector<std::wstring> pending;
    const std::wstring folder = GetFolder();
    if (folder.empty())
        return pending;

    std::set<std::wstring> jpegFiles;
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return pending;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        // A file under its temporary name is never taken, so offering it again would only put
        // the scan's end off for ever; a page of before the scan is not the scan's.
        if (IsPageName(path) && !IsPageFromBefore(path))
            jpegFiles.insert(path);
    } while (FindNextFileW(find, &entry));
    FindClose(find);

    IScanMonitorHost* host = Host();
    if (!host)
        return pending;
    // Pages the controller holds, and pages that went up before and stayed in the folder, are
    // not the scan's leftovers.
    host->CollectPendingImagePaths(jpegFiles, pending);
    if (!pending.empty())
        XLog(64, L"还有%d个文件没上传完", static_cast<int>(pending.size()));
    return pending;
}

HRESULT CScannerMonitorController::HandleNewFile(const std::wstring& path)
{
    IImageSaveObserver* observer;
    {
        base::AutoLock hold(m_lock);
        observer = m_observer;
    }
    if (!observer) {
        OMBI_ASSERT_OUT(kSourceName, L"m_observer", L"a new file without an observer");
        return E_INVALIDARG;
    }
    std::wstring extension;
    if (!ExtensionOf(path, &extension))
        return 0;
    XLog(32, L"扩展名是：%s", extension.c_str());
    extension = LowerCase(extension);

    if (!IsJpegExtension(extension)) {
        XLog(32, L"扩展名不是jpg，可能是临时文件，放弃");
        if (extension != L"tmp") {
            if (IScanMonitorHost* host = Host())
                host->ShowMalformedFileTip();
        }
        return 0;
    }
    if (IsTemporaryJpegName(path)) {
        XLog(32, L"扩展名是.tmp.jpg，不合法");
        return 0;
    }
    if (IsPageFromBefore(path)) {
        XLog(32, L"扫描开始前已在扫描目录中的图片，不作为本次扫描的图片：%s", path.c_str());
        return 0;
    }
    // A page written in pieces under its final name is taken once its writer has closed it, and
    // the pages after it wait for it.
    const FileState state = StateOf(path);
    if (state == FileState::Gone)
        return 0;
    {
        base::AutoLock hold(m_lock);
        if (m_handledPaths.find(path) != m_handledPaths.end()) {
            if (state != FileState::Complete)
                return 0;
            XLog(64, L"此文件已经处理过：%s", path.c_str());
            return E_FAIL;
        }
        const bool waiting = std::any_of(m_waitingFiles.begin(), m_waitingFiles.end(),
                                         [&](const WaitingFile& file) { return file.path == path; });
        if (!waiting) {
            m_waitingFiles.push_back({path, m_tickSource ? m_tickSource() : GetTickCount()});
            if (state == FileState::BeingWritten)
                XLog(32, L"文件正在写入，稍后再处理：%s", path.c_str());
        }
    }
    DeliverWaitingFiles();
    return 0;
}

void CScannerMonitorController::OnDirectoryChange(DWORD action, const std::wstring& name)
{
    const std::wstring path = GetFolder() + L"\\" + name;
    if (path.size() > kMaxPathLength && action != static_cast<DWORD>(-1)) {
        // A longer path would be cut, and a cut path names another file.
        XLog(64, L"文件路径过长，忽略：%s", name.c_str());
        return;
    }
    switch (action) {
    case FILE_ACTION_ADDED:
        XLog(32, L"add file %s", name.c_str());
        HandleNewFile(path);
        break;
    case FILE_ACTION_REMOVED:
        XLog(32, L"removed file %s", name.c_str());
        break;
    case FILE_ACTION_MODIFIED:
        XLog(32, L"modified file %s", name.c_str());
        HandleNewFile(path);
        break;
    case FILE_ACTION_RENAMED_OLD_NAME:
        break;
    case FILE_ACTION_RENAMED_NEW_NAME:
        HandleNewFile(path);
        XLog(32, L"renamed new file %s", name.c_str());
        break;
    default:
        XLog(64, L"unknown action type!!!");
        break;
    }
}

HRESULT CScannerMonitorController::StartMonitor(IImageSaveObserver* observer, const std::wstring& folder)
{
    XLog(32, L"开始监控目录：%s", folder.c_str());
    // The watch of before ends first, and no page is on its way to the controller: the backup's
    // list of pages to keep then holds every page handed over, so none is removed while its item
    // waits, and no name of the old watch is joined to the new folder.
    {
        base::AutoLock hold(m_watchLock);
        m_watcher.Stop();
    }
    PauseDeliveries();
    {
        base::AutoLock hold(m_lock);
        m_observer = observer;
        m_folder = folder;
        m_lastFileTick = 0;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        CreateDirectoryRecursive(WideToAnsi(folder));
    // Half-made copies of an import that an exit cut short are no pages and no backup's business.
    CImageFolderImporter::RemoveLeftoverCopies(folder);
    BackupScanFolder();
    // What the backup could not move stays, but is not this scan's.
    NotePagesFromBefore();
    ResumeDeliveries();
    base::AutoLock hold(m_watchLock);
    if (m_watcher.Start(folder))
        _wsetlocale(LC_CTYPE, L"chs");
    return 0;
}

HRESULT CScannerMonitorController::StopMonitor()
{
    {
        base::AutoLock hold(m_watchLock);
        m_watcher.Stop();
    }
    base::AutoLock hold(m_lock);
    m_lastFileTick = 0;
    return 0;
}

bool CScannerMonitorController::IsWaitOver()
{
    const DWORD now = Now();
    base::AutoLock hold(m_lock);
    return m_lastFileTick == 0 || now - m_lastFileTick >= static_cast<DWORD>(m_waitTime);
}

void CScannerMonitorController::StampLastFileTick()
{
    const DWORD now = Now();
    base::AutoLock hold(m_lock);
    m_lastFileTick = now;
}

HRESULT CScannerMonitorController::ForceScanEnd()
{
    StampLastFileTick();
    return OnScanEnd();
}

HRESULT CScannerMonitorController::BackupScanFolder()
{
    std::wstring folder;
    {
        base::AutoLock hold(m_lock);
        m_handledPaths.clear();
        m_waitingFiles.clear();
        folder = m_folder;
    }
    if (folder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!m_folder.empty()", L"no scan folder to back up");
        return E_FAIL;
    }
    IScanMonitorHost* host = Host();
    const std::wstring backupFolder = host ? host->GetBackupFolder() : std::wstring();
    CScanFolderBackup backup(folder, backupFolder);
    if (host)
        backup.KeepInPlace(host->GetUnsentImagePaths());
    const HRESULT result = backup.Run();
    if (FAILED(result) && host)
        host->OnBackupFailed(backupFolder);
    return result;
}

HRESULT CScannerMonitorController::BackupTaskFiles(const std::vector<std::wstring>& images)
{
    const std::wstring folder = GetFolder();
    if (folder.empty())
        return S_FALSE;
    IScanMonitorHost* host = Host();
    const std::wstring backupFolder = host ? host->GetBackupFolder() : std::wstring();
    CScanFolderBackup backup(folder, backupFolder);
    const HRESULT result = backup.RunFiles(images);
    if (FAILED(result) && host)
        host->OnBackupFailed(backupFolder);
    return result;
}

void CScannerMonitorController::SetDesktopFolder(const std::wstring& folder)
{
    base::AutoLock hold(m_lock);
    m_desktopFolder = folder;
}

void CScannerMonitorController::SetConfigFolder(const std::wstring& folder)
{
    base::AutoLock hold(m_lock);
    m_configFolder = folder;
}

std::wstring CScannerMonitorController::GetDefaultScanDirectory()
{
    std::wstring desktop;
    {
        base::AutoLock hold(m_lock);
        desktop = m_desktopFolder;
    }
    if (desktop.empty()) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
            desktop = path;
    }
    if (!desktop.empty() && desktop.back() != L'\\')
        desktop += L'\\';
    return desktop + kDefaultFolderName;
}

std::wstring CScannerMonitorController::ConfigFilePath()
{
    std::wstring folder;
    {
        base::AutoLock hold(m_lock);
        folder = m_configFolder;
    }
    if (folder.empty()) {
        CComBSTR appDir;
        if (SUCCEEDED(QuarneBase::GetAppDir(&appDir)) && appDir.m_str)
            folder.assign(appDir.m_str, appDir.Length());
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + L"scan_config.ini";
}

std::wstring CScannerMonitorController::GetScanDirectory()
{
    wchar_t value[260] = {};
    GetPrivateProfileStringW(L"scan", L"scan_directory", L"", value, 260, ConfigFilePath().c_str());
    const std::wstring stored = value;
    const size_t slash = stored.rfind(L'\\');
    if (slash != std::wstring::npos && stored.compare(slash + 1, std::wstring::npos, kDefaultFolderName) == 0)
        return stored;
    return GetDefaultScanDirectory();
}

void CScannerMonitorController::SaveScanDirectory(const std::wstring& folder)
{
    if (folder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!folder.empty()", L"no scan folder to save");
        return;
    }
    WritePrivateProfileStringW(L"scan", L"scan_directory", folder.c_str(), ConfigFilePath().c_str());
}
