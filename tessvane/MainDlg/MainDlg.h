// CMainDlg: the label client's window ("LAYOUT:XML_QRCode"). Its header shows the version, the
// teacher's name and photo; its body shows the platform's label page in "cef_browser" or, during
// a print job, the printer area with its printing, success and failure panels. A "PrintQRCode"
// message of the page downloads the job's label archive, unpacks it and prints its images.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <Cobrel/IDownloadService.h>
#include <soui/SEvents.h>
#include <soui/SHostWnd.h>

#include "DownloadServiceCallback/DownloadServiceCallback.h"
#include "PrintFailure.h"

class EventWebViewNotify;

class CMainDlg : public soui::SHostWnd {
public:
    static const UINT_PTR kNavigateTimerId = 200;
    static const UINT kNavigateDelayMs = 100;
    static const UINT_PTR kCloseWaitTimerId = 100;
    static const UINT kCloseWaitPeriodMs = 1000;
    // Browsers that have not closed after this many periods are left to the process's end.
    static const int kCloseWaitPeriods = 5;

    // Posted to the window when a download has ended; the completions wait in a queue.
    static const UINT kDownloadFinishedMessage = WM_APP + 0x51;

    enum PrintState { kPrinting = 0, kPrinted = 1, kPrintFailed = -1 };

    CMainDlg();
    ~CMainDlg() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;
    virtual BOOL OnCommand(soui::EventArgs* e);

    HRESULT NavigateTo(const std::wstring& url);
    bool OnWebViewNotify(EventWebViewNotify* e);
    HRESULT StartPrint(int copies, const std::wstring& url);
    // The download sink's target, on a thread of the download service: queues the completion and
    // wakes the window, which handles it on the UI thread.
    HRESULT OnDownloadFinished(LONG error, LONGLONG cookie, BSTR url, BSTR localPath);
    // Repeats a failed job; after labels went out, prints only the ones that did not.
    HRESULT RetryPrint();
    HRESULT BackToBrowser();
    HRESULT ShowPrintStatus(int state);
    HRESULT SetStatusText(const std::wstring& text);
    // The printer area with the failure panel telling why; E_FAIL.
    HRESULT FailPrint(PrintFailure failure);

    HRESULT InitUserName();
    HRESULT InitVersionText();
    HRESULT InitHeadTip();
    HRESULT InitHeadPhoto();

    bool OnBtnGo(soui::EventArgs* e);
    bool OnBtnRunJs(soui::EventArgs* e);

    // The sign-on address that opens the label page.
    std::wstring StartUrl() const;
    // The job's archive file, empty before the first job.
    const std::wstring& GetArchivePath() const { return m_archivePath; }
    // Where the job's archive is downloaded to: a name of the job's own beside the archive, so
    // that a replaced job's late download never lands on a later job's archive.
    const std::wstring& GetDownloadPath() const { return m_downloadPath; }
    bool HasDownloadService() const { return m_service != nullptr; }

private:
    struct Completion {
        LONG error;
        LONGLONG cookie;
        std::wstring url;
        std::wstring localPath;
    };

    LRESULT OnCreate();
    bool CreateDownloadService();
    LRESULT OnInitDialog();
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnSize(UINT type);
    void DeliverCompletions();
    // On the UI thread, while the window lives.
    void OnDownloadDelivered(LONG error, LONGLONG cookie, const std::wstring& url, const std::wstring& localPath);
    bool IsJobDownload(LONGLONG cookie, const std::wstring& url) const;
    // Gives up the current job: a download of it still running becomes a stale one, whose file
    // is deleted when it ends.
    void ForgetJob();
    void DropStaleDownload(const std::wstring& localPath);
    HRESULT PrintArchive(const std::wstring& archivePath);
    HRESULT PrintLabels();
    HRESULT ShowPrinterArea();
    // Whether a job, running or ended, is on screen in place of the page.
    bool IsPrinterAreaShown();
    // Destroys the window, then lets the framework end the process.
    void FinishClose();

    IDownloadService* m_service = nullptr;
    CDownloadServiceCallbackPtr<CMainDlg> m_sink;
    std::mutex m_completionLock;
    std::deque<Completion> m_completions;
    HWND m_window = nullptr;  // read by the download service's threads

    // The print job.
    int m_copies = 1;
    LONGLONG m_cookie = 0;
    std::wstring m_url;
    std::wstring m_archivePath;
    std::wstring m_downloadPath;
    bool m_downloading = false;
    unsigned m_jobNumber = 0;
    // The job's images in printing order, and how many labels of them went out before the printer
    // failed: a retry prints only the rest.
    std::vector<std::wstring> m_printFiles;
    int m_labelsPrinted = 0;
    // Downloads of replaced jobs that have not ended yet.
    std::set<std::wstring> m_staleDownloads;
    // The failure panel tells of a refused request, which has nothing to retry.
    bool m_showingRefusal = false;

    std::wstring m_photoUrl;
    int m_closeWaitPeriods = 0;
    bool m_initialised = false;
};
