// CScannerMonitorController: watches the scan folder into which the scanner's software writes
// its JPEG files, hands every new JPEG file once to the controller, decides on a one-second
// timer when a scan has ended, and keeps the folder clean with dated backup copies. It also
// remembers the scan folder in scan_config.ini.
//
// Threads: the timer, the scan end and the backup after an upload run on the UI thread,
// StartMonitor on the controller's ScannerThread, new files on the watch thread. The handled
// paths, the folder and the last-file tick are guarded by one lock; nothing calls out of the
// monitor while holding it.
//
// A scan's pages are the files that appear once its watch runs. JPEG files that lie in the scan
// folder when a scan starts and that its backup could not move (or that the controller keeps for a
// retry) are never handed over as the scan's pages, unless they are written anew.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QuarneBase/CallbackTimer.h>
#include <base/lock.h>

#include "ScannerMonitor/DirectoryWatcher.h"
#include "ScannerMonitor/ImageSaveObserver.h"
#include "ScannerMonitor/ScanMonitorHost.h"

class CScannerMonitorController {
public:
    typedef DWORD (*TickSource)();

    static CScannerMonitorController* GetInstance();

    // Reads the wait time and starts the one-second timer (UI thread).
    HRESULT StartTimer();
    // Kills the timer; with detach the timer object no longer reaches the monitor.
    HRESULT StopTimer(bool detach = true);
    // Keeps observer and folder, creates the folder when missing, backs it up and empties it, and
    // starts watching it. 0 even when the watch did not start.
    HRESULT StartMonitor(IImageSaveObserver* observer, const std::wstring& folder);
    // Ends the watch; no new file is reported once it returns.
    HRESULT StopMonitor();
    HRESULT OnScanEnd();
    // Copies the whole folder into a dated backup folder and removes what was copied; the result
    // of the copy (S_FALSE: nothing to copy or nowhere to copy to).
    HRESULT BackupScanFolder();
    // The same for the images of one upload task, with the files of the folder that are not
    // pages: other pages stay where they are.
    HRESULT BackupTaskFiles(const std::vector<std::wstring>& images);
    HRESULT HandleNewFile(const std::wstring& path);
    void OnDirectoryChange(DWORD action, const std::wstring& name);
    HRESULT OnTimer(ULONG timerId, ULONG_PTR userData, ULONG tickCount);

    std::wstring GetScanDirectory();
    void SaveScanDirectory(const std::wstring& folder);
    std::wstring GetFolder();

    // True when no file was accepted since the watch started or the last scan end, or the wait time
    // has passed since the last one.
    bool IsWaitOver();
    // Stamps the last-file tick with now and runs the scan end.
    HRESULT ForceScanEnd();
    // The scan-end button: the scan counts as ended now.
    void StampLastFileTick();

    int GetWaitTime();
    DWORD GetLastFileTick();
    // The pages left in the scan folder by the start of the current scan that the controller does
    // not hold, as they were named in the log.
    std::vector<std::wstring> GetPagesLeftFromBefore();

    // The controller by default.
    void SetHost(IScanMonitorHost* host);
    // GetTickCount by default.
    void SetTickSource(TickSource source);
    // The desktop folder by default; the default scan folder lies in it.
    void SetDesktopFolder(const std::wstring& folder);
    // The folder of scan_config.ini: the program folder by default.
    void SetConfigFolder(const std::wstring& folder);

    // The default scan folder's name, and the desktop default built from it.
    static const wchar_t kDefaultFolderName[];
    std::wstring GetDefaultScanDirectory();

private:
    CScannerMonitorController();

    IScanMonitorHost* Host();
    DWORD Now();
    // Every JPEG of the scan folder that the controller has not received yet.
    std::vector<std::wstring> ListPendingFiles();
    std::wstring ConfigFilePath();
    void OfferUnfinishedFiles();
    // Hands the waiting files over in the order they appeared, up to the first one still being
    // written (unless it has held up the others for too long). One thread at a time hands over.
    void DeliverWaitingFiles();
    // No file is handed over from now on, and none is on its way to the controller when this
    // returns; ResumeDeliveries lets them go again.
    void PauseDeliveries();
    void ResumeDeliveries();
    // Notes the JPEG files of the scan folder as the pages of before the scan, and names those that
    // the controller does not hold in the log.
    void NotePagesFromBefore();
    // True when the file is a page of before the scan, unchanged since.
    bool IsPageFromBefore(const std::wstring& path);

    base::Lock m_lock;
    // Start and stop of the watch, which come from ScannerThread and the UI thread.
    base::Lock m_watchLock;
    CDirectoryWatcher m_watcher;
    std::wstring m_folder;
    DWORD m_lastFileTick = 0;
    int m_waitTime = 6000;
    std::set<std::wstring> m_handledPaths;
    // JPEG files not handed over yet, in the order they appeared: a page the scanner still writes
    // holds up the pages after it, so that pages are paired in the order they were scanned.
    struct WaitingFile {
        std::wstring path;
        DWORD since;
    };
    std::deque<WaitingFile> m_waitingFiles;
    bool m_delivering = false;
    bool m_deliveriesPaused = false;
    // The pages of before the scan: lower-case path -> size and last write as the scan found them.
    struct PageStamp {
        ULONGLONG size = 0;
        ULONGLONG written = 0;
        bool operator==(const PageStamp& other) const { return size == other.size && written == other.written; }
    };
    std::map<std::wstring, PageStamp> m_pagesBefore;
    std::vector<std::wstring> m_pagesLeftFromBefore;
    IImageSaveObserver* m_observer = nullptr;
    QuarneBase::CCallbackTimerPtr<CScannerMonitorController> m_timer;
    ULONG m_timerId = static_cast<ULONG>(-1);

    IScanMonitorHost* m_host = nullptr;
    TickSource m_tickSource = nullptr;
    std::wstring m_desktopFolder;
    std::wstring m_configFolder;
};
