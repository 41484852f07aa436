/*
 * Runs the label client's main window, which hosts the label page in a browser view. A
 * "PrintQRCode" request from the page becomes an archive download, which is unpacked and printed,
 * with progress shown on three status panels. OnDownloadFinished only queues a Completion under
 * m_completionLock and posts kDownloadFinishedMessage. DeliverCompletions then handles each one on
 * the window thread. The job's download is known by its cookie and address; files of superseded
 * jobs are noted in m_staleDownloads and deleted when they complete. Closing hides the window,
 * waits a bounded time for browsers to close, then tears down.
 */
#include "MainDlg.h"

#include <stdlib.h>

#include <vector>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"
#include "CommandLineMgr.h"
#include "DownloadServiceCallback/DownloadServiceLoader.h"
#include "ExtractZip.h"
#include "FileHelper.h"
#include "FrameworkImp.h"
#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "InitCef.h"
#include "LabelClientSettings.h"
#include "LabelFolder.h"
#include "LabelJob.h"
#include "QRCodePrintController.h"
#include "SCefWebView.h"
#include "TextEncoding.h"
#include "UtilDirectory/UtilDirectory.h"
#include "XLog.h"

namespace {

const wchar_t kSourceName[] = L"MainDlg";
const wchar_t kVersionText[] = L"阅卷系统1.8.8";
// Appended to the archive path with a per-job number, so each job downloads to a file of its own
// before it is moved onto the archive name.
const wchar_t kDownloadSuffix[] = L".download";

// Empty when the application folder cannot be obtained; StartPrint then fails the job as a
// download failure.
std::wstring ProgramFolder()
{
    CComBSTR folder;
    if (FAILED(QuarneBase::GetAppDir(&folder)) || !folder.m_str)
        return std::wstring();
    return std::wstring(folder.m_str, folder.Length());
}

// Empty on failure, which leaves the photo's target as the address's last component alone.
std::wstring CommonDir()
{
    CComBSTR folder;
    if (FAILED(UtilDirectory::GetCommonDir(&folder)) || !folder.m_str)
        return std::wstring();
    return std::wstring(folder.m_str, folder.Length());
}

}  // namespace

CMainDlg::CMainDlg()
    : soui::SHostWnd(L"LAYOUT:XML_QRCode"), m_sink(this)
{
}

CMainDlg::~CMainDlg()
{
    // The sink's link is cut before the service reference is released; m_service is released by
    // hand here and then cleared.
    if (m_sink)
        m_sink->CutLink();
    if (m_service)
        m_service->Release();
    m_service = nullptr;
}

BOOL CMainDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                    DWORD mapId)
{
    switch (message) {
    case WM_CREATE:
        {
            // Set under the lock because OnDownloadFinished reads m_window under the same lock
            // before posting to it.
            std::lock_guard<std::mutex> lock(m_completionLock);
            m_window = hWnd;
        }
        // OnCreate runs before the base class handles WM_CREATE.
        OnCreate();
        break;  // the kit builds the layout
    case WM_DESTROY:
        if (m_sink)
            m_sink->SetTarget(nullptr);
        {
            // With m_window cleared, later completions are dropped instead of posted, and those
            // still queued are discarded.
            std::lock_guard<std::mutex> lock(m_completionLock);
            m_window = nullptr;
            m_completions.clear();
        }
        break;
    // Posted by OnDownloadFinished; one message may deliver several completions, and a later
    // message that finds the queue empty does nothing.
    case kDownloadFinishedMessage:
        DeliverCompletions();
        result = 0;
        return TRUE;
    case WM_INITDIALOG:
        result = OnInitDialog();
        return TRUE;
    case WM_TIMER:
        // Only this class's two timers are handled here; other timer ids go on to the base class.
        if (wParam == kNavigateTimerId || wParam == kCloseWaitTimerId) {
            OnTimer(wParam);
            result = 0;
            return TRUE;
        }
        break;
    case WM_CLOSE:
        OnClose();
        result = 0;
        return TRUE;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam));
        break;
    default:
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            // No control of this window ever receives a left double-click.
            result = message == WM_LBUTTONDBLCLK ? 0 : OnMouseEvent(message, wParam, lParam);
            // Mouse messages are consumed here and do not reach the base class handler.
            return TRUE;
        }
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

// Without the download service the window is still built: a print job then fails on screen.
LRESULT CMainDlg::OnCreate()
{
    if (!CreateDownloadService())
        OMBI_ASSERT_OUT(kSourceName, L"m_service", L"");
    else if (m_sink)
        m_sink->SetTarget(&CMainDlg::OnDownloadFinished);
    return 0;
}

bool CMainDlg::CreateDownloadService()
{
    m_service = CreateProgramDownloadService();
    return m_service != nullptr;
}

LRESULT CMainDlg::OnInitDialog()
{
    // Lets OnSize ignore size messages that arrive before initialisation.
    m_initialised = true;
    if (soui::SWindow* go = FindChildByName(L"btn_go"))
        go->SubscribeEvent(soui::EVT_CMD, soui::Subscriber(&CMainDlg::OnBtnGo, this));
    if (soui::SWindow* runJs = FindChildByName(L"btn_run_js"))
        runJs->SubscribeEvent(soui::EVT_CMD, soui::Subscriber(&CMainDlg::OnBtnRunJs, this));
    if (soui::SWindow* browser = FindChildByName(L"cef_browser"))
        browser->SubscribeEvent(EventWebViewNotify::EventID, soui::Subscriber(&CMainDlg::OnWebViewNotify, this));
    InitUserName();
    InitVersionText();
    InitHeadTip();
    InitHeadPhoto();
    ::SetTimer(m_hWnd, kNavigateTimerId, kNavigateDelayMs, nullptr);
    return 0;
}

HRESULT CMainDlg::InitUserName()
{
    soui::SWindow* name = FindChildByName(L"text_user_name");
    if (!name)
        return E_FAIL;
    name->SetWindowText(CCommandLineMgr::GetInstance()->GetUserName());
    return S_OK;
}

HRESULT CMainDlg::InitVersionText()
{
    soui::SWindow* version = FindChildByName(L"text_qrcode_version");
    if (!version)
        return E_FAIL;
    version->SetWindowText(kVersionText);
    return S_OK;
}

HRESULT CMainDlg::InitHeadTip()
{
    soui::SWindow* head = FindChildByName(L"img_head");
    if (!head)
        return E_FAIL;
    head->SetAttribute(L"tip", CCommandLineMgr::GetInstance()->GetUserName());
    return S_OK;
}

HRESULT CMainDlg::InitHeadPhoto()
{
    const std::wstring photo = CCommandLineMgr::GetInstance()->GetHeadPhoto();
    if (photo.empty())
        return S_OK;
    SHeadPhotoCtrl* head = FindChildByName2<SHeadPhotoCtrl>(L"img_head");
    if (!head)
        return E_FAIL;
    const std::wstring url = LabelClientSettings::FileServer() + photo;
    // 0: shown from the cache; 1: not cached; a failure: no name that may be a cache file.
    const HRESULT cached = head->SetUrl(url);
    // Only the not-cached result goes on to download; 0 and failure codes are returned as they
    // are.
    if (cached != 1)
        return cached;
    if (!m_service)
        return E_FAIL;
    const std::wstring target = CommonDir() + UtilDirectory::LastUrlComponent(url);
    // The photo download's cookie is not kept; OnDownloadDelivered recognises its completion by
    // comparing the address with m_photoUrl, then shows the saved file.
    m_photoUrl = url;
    CComBSTR address(url.c_str());
    CComBSTR localPath(target.c_str());
    LONGLONG cookie = 0;
    m_service->Download(address, localPath, m_sink.GetInterface(), &cookie);
    head->ShowImage(target);
    return S_OK;
}

std::wstring CMainDlg::StartUrl() const
{
    // The settings are read again on each call, so every navigation uses the current addresses and
    // ticket.
    return LabelJob::StartUrl(LabelClientSettings::SignOnServer(), LabelClientSettings::PageServer(),
                              CCommandLineMgr::GetInstance()->GetTicket());
}

void CMainDlg::OnTimer(UINT_PTR id)
{
    if (id == kNavigateTimerId) {
        ::KillTimer(m_hWnd, kNavigateTimerId);
        NavigateTo(StartUrl());
        return;
    }
    // Waiting for the browsers to close, within a bound.
    if (GetBrowserCount() != 0 && ++m_closeWaitPeriods < kCloseWaitPeriods)
        return;
    ::KillTimer(m_hWnd, kCloseWaitTimerId);
    // Reached once no browser remains or the tick count has reached kCloseWaitPeriods.
    FinishClose();
}

HRESULT CMainDlg::NavigateTo(const std::wstring& url)
{
    SCefWebView* browser = FindChildByName2<SCefWebView>(L"cef_browser");
    if (!browser) {
        OMBI_ASSERT_OUT(kSourceName, L"cef_browser", L"");
        return E_FAIL;
    }
    if (!browser->CreateBrowser()) {
        XLog(64, L"Eror: Can not create cef browser");
        return E_FAIL;
    }
    browser->LoadURL(url);
    return S_OK;
}

// The window goes out of sight at once. The browsers are closed first and the process ends once
// they are gone (or the wait has run out), so that no page process outlives the window.
void CMainDlg::OnClose()
{
    ShowWindow(SW_HIDE);
    if (GetBrowserCount() != 0) {
        // The tick count restarts with each close request, so each one gets a full wait.
        m_closeWaitPeriods = 0;
        ::SetTimer(m_hWnd, kCloseWaitTimerId, kCloseWaitPeriodMs, nullptr);
        if (SCefWebView* browser = FindChildByName2<SCefWebView>(L"cef_browser"))
            browser->CloseBrowser();
        return;
    }
    FinishClose();
}

void CMainDlg::FinishClose()
{
    // The window is destroyed only if it still exists; then WM_DESTROY goes to the framework's
    // hidden window.
    if (IsWindow())
        DestroyWindow();
    if (HWND framework = CFrameworkImp::GetInstance()->GetHiddenWindow())
        ::PostMessageW(framework, WM_DESTROY, 0, 0);
}

void CMainDlg::OnSize(UINT type)
{
    if (!m_initialised)
        return;
    soui::SWindow* restore = FindChildByName(L"btn_restore");
    soui::SWindow* maximise = FindChildByName(L"btn_max");
    if (!restore || !maximise)
        return;
    // Other size types, such as SIZE_MINIMIZED, leave both buttons as they are.
    if (type == SIZE_MAXIMIZED) {
        restore->SetVisible(TRUE, TRUE);
        maximise->SetVisible(FALSE, TRUE);
    } else if (type == SIZE_RESTORED) {
        restore->SetVisible(FALSE, TRUE);
        maximise->SetVisible(TRUE, TRUE);
    }
}

BOOL CMainDlg::OnFireEvent(soui::EventArgs* e)
{
    // Events from child controls all go through OnCommand, which handles only EVT_CMD.
    return OnCommand(e);
}

BOOL CMainDlg::OnCommand(soui::EventArgs* e)
{
    if (!e || e->id != soui::EVT_CMD)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    // Commands are told apart by the name of the control that raised them; an unknown name returns
    // FALSE, marking the event unhandled.
    if (name == L"btn_close") {
        OnClose();
    } else if (name == L"btn_min") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (name == L"btn_max") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    } else if (name == L"btn_restore") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    } else if (name == L"btn_print_return_ok" || name == L"btn_print_return_back") {
        BackToBrowser();
    } else if (name == L"btn_print_return_retry") {
        RetryPrint();
    } else {
        return FALSE;
    }
    return TRUE;
}

bool CMainDlg::OnBtnGo(soui::EventArgs*)
{
    // The typed text is loaded as an address without any check of its scheme.
    if (soui::SWindow* input = FindChildByName(L"edit_input_url"))
        NavigateTo(input->GetWindowText());
    return true;
}

bool CMainDlg::OnBtnRunJs(soui::EventArgs*)
{
    soui::SWindow* input = FindChildByName(L"edit_input_url");
    SCefWebView* browser = FindChildByName2<SCefWebView>(L"cef_browser");
    if (input && browser)
        browser->ExecuteJavaScript(input->GetWindowText());
    return true;
}

bool CMainDlg::OnWebViewNotify(EventWebViewNotify* e)
{
    if (!e)
        return true;
    if (e->Refused) {
        // A page that may not print asked for it: nothing is downloaded, and the job of the window
        // stays as it is. The teacher is told only when no job is on screen.
        if (_wcsicmp(e->MessageName.c_str(), L"PrintQRCode") == 0) {
            if (IsPrinterAreaShown()) {
                XLog(32, L"打印请求已拒绝，当前打印任务不变");
            } else if (SUCCEEDED(ShowPrinterArea())) {
                FailPrint(PrintFailure::RefusedPage);
                // Keeps RetryPrint from repeating a job after a refusal took over the panel;
                // StartPrint and BackToBrowser clear it.
                m_showingRefusal = true;
            }
        }
        return true;
    }
    if (_wcsicmp(e->MessageName.c_str(), L"PrintQRCode") == 0) {
        // Exactly two arguments are needed, copies then archive address; _wtoi gives 0 for text
        // that is not a number, which StartPrint rejects as a Copies failure.
        if (e->Arguments.size() == 2)
            StartPrint(_wtoi(e->Arguments[0].c_str()), e->Arguments[1]);
    } else if (_wcsicmp(e->MessageName.c_str(), L"RefreshPrintQRCode") == 0) {
        // Reloads the start address, which carries the current ticket.
        NavigateTo(StartUrl());
    }
    return true;
}

HRESULT CMainDlg::ShowPrinterArea()
{
    soui::SWindow* browser = FindChildByName(L"cef_browser");
    if (!browser) {
        OMBI_ASSERT_OUT(kSourceName, L"cef_browser", L"");
        return E_FAIL;
    }
    soui::SWindow* printer = FindChildByName(L"window_printer");
    if (!printer) {
        OMBI_ASSERT_OUT(kSourceName, L"window_printer", L"");
        return E_FAIL;
    }
    browser->SetVisible(FALSE, TRUE);
    printer->SetVisible(TRUE, TRUE);
    return S_OK;
}

bool CMainDlg::IsPrinterAreaShown()
{
    soui::SWindow* printer = FindChildByName(L"window_printer");
    return printer && printer->IsVisible();
}

HRESULT CMainDlg::StartPrint(int copies, const std::wstring& url)
{
    m_showingRefusal = false;
    if (FAILED(ShowPrinterArea()))
        return E_FAIL;
    // The earlier job is forgotten first; an unfinished download of it turns stale, so its
    // completion cannot be taken for this job.
    ForgetJob();
    // Address and copies are stored before the checks, so RetryPrint repeats even a job that
    // failed early.
    m_url = url;
    m_copies = copies;

    // A request that cannot print is refused before anything is downloaded.
    if (copies < 1 || copies > CQRCodePrintController::kMaxCopies) {
        OMBI_ASSERT_OUT(kSourceName, L"copies", std::to_wstring(copies).c_str());
        return FailPrint(PrintFailure::Copies);
    }
    if (!LabelJob::IsDownloadableUrl(url)) {
        OMBI_ASSERT_OUT(kSourceName, L"url", L"");
        return FailPrint(PrintFailure::Address);
    }
    const std::wstring folder = ProgramFolder();
    if (!m_service || folder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"m_service", folder.c_str());
        return FailPrint(PrintFailure::Download);
    }
    // Example: folder "C:\app\" and address ".../Labels.zip" give
    // "C:\app\QrCodeDownload\labels.zip"; with m_jobNumber at 2 the download path is
    // "C:\app\QrCodeDownload\labels.zip.3.download".
    m_archivePath = folder + L"QrCodeDownload\\" + LabelJob::ArchiveName(url) + L".zip";
    m_downloadPath = m_archivePath + L"." + std::to_wstring(++m_jobNumber) + kDownloadSuffix;
    CreateDirectoryRecursive(WideToAnsi(m_archivePath), true);

    CComBSTR address(url.c_str());
    CComBSTR localPath(m_downloadPath.c_str());
    // m_cookie receives the service's identifier for this download, which IsJobDownload compares
    // with each completion.
    if (FAILED(m_service->Download(address, localPath, m_sink.GetInterface(), &m_cookie))) {
        OMBI_ASSERT_OUT(kSourceName, L"Download", L"");
        return FailPrint(PrintFailure::Download);
    }
    // Marks the download outstanding, so ForgetJob notes its file as stale if another job replaces
    // this one first.
    m_downloading = true;
    ShowPrintStatus(kPrinting);
    return S_OK;
}

void CMainDlg::ForgetJob()
{
    if (m_downloading)
        m_staleDownloads.insert(m_downloadPath);
    m_downloading = false;
    m_cookie = 0;
    m_url.clear();
    m_archivePath.clear();
    m_downloadPath.clear();
    m_printFiles.clear();
    m_labelsPrinted = 0;
}

void CMainDlg::DropStaleDownload(const std::wstring& localPath)
{
    const auto stale = m_staleDownloads.find(localPath);
    if (stale == m_staleDownloads.end())
        return;
    // A superseded job's file is deleted when its completion arrives, whatever its error code.
    DeleteFileW(localPath.c_str());
    m_staleDownloads.erase(stale);
}

HRESULT CMainDlg::FailPrint(PrintFailure failure)
{
    if (soui::SWindow* text = FindChildByName(L"text_status_desc_fail"))
        text->SetWindowText(PrintFailureText(failure, m_labelsPrinted * m_copies));
    ShowPrintStatus(kPrintFailed);
    return E_FAIL;
}

HRESULT CMainDlg::OnDownloadFinished(LONG error, LONGLONG cookie, BSTR url, BSTR localPath)
{
    std::lock_guard<std::mutex> lock(m_completionLock);
    // Once WM_DESTROY has cleared m_window, completions are dropped; otherwise the BSTRs are
    // copied into std::wstring before queueing.
    if (!m_window)
        return S_OK;
    m_completions.push_back(Completion{error, cookie, url ? url : L"", localPath ? localPath : L""});
    ::PostMessageW(m_window, kDownloadFinishedMessage, 0, 0);
    return S_OK;
}

void CMainDlg::DeliverCompletions()
{
    for (;;) {
        Completion completion;
        {
            std::lock_guard<std::mutex> lock(m_completionLock);
            if (m_completions.empty())
                return;
            // Each completion is taken out under the lock and handled after the lock is released,
            // so the lock is not held during unpacking or printing.
            completion = std::move(m_completions.front());
            m_completions.pop_front();
        }
        OnDownloadDelivered(completion.error, completion.cookie, completion.url, completion.localPath);
    }
}

bool CMainDlg::IsJobDownload(LONGLONG cookie, const std::wstring& url) const
{
    // A cookie of 0 means no job; the address must also match, ignoring case, so a completion with
    // the same cookie but another address is not taken for the job.
    return m_cookie != 0 && cookie == m_cookie && _wcsicmp(url.c_str(), m_url.c_str()) == 0;
}

// Only the job's own completion touches the panels.
void CMainDlg::OnDownloadDelivered(LONG error, LONGLONG cookie, const std::wstring& url, const std::wstring& localPath)
{
    if (!IsWindow())
        return;
    const bool isJob = IsJobDownload(cookie, url);
    // The job's download is no longer outstanding; any other completion is checked against the
    // stale set, and its file deleted if it belongs to a forgotten job.
    if (isJob)
        m_downloading = false;
    else
        DropStaleDownload(localPath);
    // A failed job download shows the failure panel; any other failed download is only logged.
    if (error != 0) {
        if (isJob)
            FailPrint(PrintFailure::Download);
        XLog(64, L"下载文件失败，url:%s 保存路径：%s", url.c_str(), localPath.c_str());
        OMBI_ASSERT_OUT(kSourceName, L"error", L"");
        return;
    }
    if (!isJob) {
        XLog(32, L"下载的文件不是二维码压缩放，忽略:%s", url.c_str());
        OMBI_ASSERT_OUT(kSourceName, L"cookie", L"");
        // The head photo is the only other download that is shown, matched by its exact address.
        if (!m_photoUrl.empty() && url == m_photoUrl) {
            if (SHeadPhotoCtrl* head = FindChildByName2<SHeadPhotoCtrl>(L"img_head"))
                head->ShowImage(localPath);
        }
        return;
    }
    ShowPrintStatus(kPrinting);
    XLog(32, L"下载二维码压缩包成功，cookie:%I64d url:%s", cookie, url.c_str());
    // The job's own download becomes the archive; no other job writes this name meanwhile.
    if (!MoveFileExW(m_downloadPath.c_str(), m_archivePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        XLog(64, L"下载文件失败，url:%s 保存路径：%s", url.c_str(), m_archivePath.c_str());
        OMBI_ASSERT_OUT(kSourceName, L"MoveFileExW", m_archivePath.c_str());
        FailPrint(PrintFailure::Download);
        return;
    }
    PrintArchive(m_archivePath);
}

// Each job unpacks into an emptied folder and prints only the images of its own archive, in the
// order of their names; an archive that could not be unpacked whole prints nothing, as its images
// would pair up wrongly.
HRESULT CMainDlg::PrintArchive(const std::wstring& archivePath)
{
    const std::wstring folder = LabelJob::UnpackFolder(archivePath);
    // The folder must be emptied before unpacking so that images of an earlier archive cannot mix
    // in; when emptying fails the job reports an Archive failure.
    const UnzipResult unzipped = LabelFolder::MakeEmpty(folder) ? ExtractZip(archivePath, folder) : UnzipResult::Failed;
    XLog(32, L"解压文件：%s %s，保存路径：%s", archivePath.c_str(), unzipped == UnzipResult::Unpacked ? L"成功" : L"失败",
         folder.c_str());
    if (unzipped != UnzipResult::Unpacked) {
        OMBI_ASSERT_OUT(kSourceName, L"ExtractZip", L"");
        // An archive unpacked with entries left out is reported apart from other unpacking
        // failures.
        const bool leftOut = unzipped == UnzipResult::EntriesLeftOut;
        return FailPrint(leftOut ? PrintFailure::EntriesLeftOut : PrintFailure::Archive);
    }
    m_printFiles = LabelFolder::LabelImages(folder);
    m_labelsPrinted = 0;
    if (m_printFiles.empty())
        return FailPrint(PrintFailure::NothingToPrint);
    return PrintLabels();
}

// Prints the job's labels that have not gone out yet.
HRESULT CMainDlg::PrintLabels()
{
    // Two images form one label: with 3 labels printed, printing resumes at the 7th image, index
    // 6.
    const std::vector<std::wstring> rest(m_printFiles.begin() + 2 * m_labelsPrinted, m_printFiles.end());
    int errorCode = 0;
    int printed = 0;
    // printed receives the labels printed by this call and is added even when the call fails, so a
    // retry skips them.
    const HRESULT result = CQRCodePrintController::GetInstance()->PrintImages(rest, m_copies, &errorCode, &printed);
    m_labelsPrinted += printed;
    // Success needs both a success result and errorCode 0; the job's files and count are then
    // cleared, so a retry downloads afresh from m_url.
    if (errorCode == 0 && SUCCEEDED(result)) {
        m_printFiles.clear();
        m_labelsPrinted = 0;
        ShowPrintStatus(kPrinted);
        return S_OK;
    }
    // Once any label went out, the failure is PartlyPrinted whatever its cause, keeping the resume
    // state for RetryPrint.
    if (m_labelsPrinted > 0)
        return FailPrint(PrintFailure::PartlyPrinted);
    if (result == CQRCodePrintController::kImageNotPrintable)
        return FailPrint(PrintFailure::Archive);
    if (result == CQRCodePrintController::kImageTooLarge)
        return FailPrint(PrintFailure::ImageTooLarge);
    return FailPrint(PrintFailure::Printer);
}

HRESULT CMainDlg::RetryPrint()
{
    if (m_showingRefusal)
        return E_FAIL;  // a refused request is never printed
    if (m_labelsPrinted > 0 && !m_printFiles.empty()) {
        // Labels that went out are never printed again: the job goes on with the images after
        // them, from its own folder, without downloading the archive again.
        if (FAILED(ShowPrinterArea()))
            return E_FAIL;
        ShowPrintStatus(kPrinting);
        PrintLabels();
        return S_OK;
    }
    // Otherwise the whole job is repeated from its stored address and copies.
    if (m_copies <= 0) {
        OMBI_ASSERT_OUT(kSourceName, L"m_copies > 0", L"");
        return E_FAIL;
    }
    if (m_url.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!m_url.empty()", L"");
        return E_FAIL;
    }
    const std::wstring url = m_url;  // StartPrint forgets the job it repeats
    StartPrint(m_copies, url);
    return S_OK;
}

HRESULT CMainDlg::BackToBrowser()
{
    soui::SWindow* browser = FindChildByName(L"cef_browser");
    if (!browser) {
        OMBI_ASSERT_OUT(kSourceName, L"cef_browser", L"");
        return E_FAIL;
    }
    soui::SWindow* printer = FindChildByName(L"window_printer");
    if (!printer) {
        OMBI_ASSERT_OUT(kSourceName, L"window_printer", L"");
        return E_FAIL;
    }
    m_showingRefusal = false;
    browser->SetVisible(TRUE, TRUE);
    printer->SetVisible(FALSE, TRUE);
    // Returning always reloads the start address rather than showing the page as it was.
    return NavigateTo(StartUrl());
}

HRESULT CMainDlg::ShowPrintStatus(int state)
{
    soui::SWindow* printing = FindChildByName(L"window_printing");
    if (!printing) {
        OMBI_ASSERT_OUT(kSourceName, L"window_printing", L"");
        return E_FAIL;
    }
    soui::SWindow* printed = FindChildByName(L"window_printer_ok");
    if (!printed) {
        OMBI_ASSERT_OUT(kSourceName, L"window_printer_ok", L"");
        return E_FAIL;
    }
    soui::SWindow* failed = FindChildByName(L"window_printer_fail");
    if (!failed) {
        OMBI_ASSERT_OUT(kSourceName, L"window_printer_fail", L"");
        return E_FAIL;
    }
    // All three panels must exist first; an unknown state then changes nothing and still gives
    // S_OK.
    if (state != kPrinting && state != kPrinted && state != kPrintFailed)
        return S_OK;
    // After a known state exactly one of the three panels is visible.
    printing->SetVisible(state == kPrinting, TRUE);
    printed->SetVisible(state == kPrinted, TRUE);
    failed->SetVisible(state == kPrintFailed, TRUE);
    return S_OK;
}

HRESULT CMainDlg::SetStatusText(const std::wstring& text)
{
    soui::SWindow* status = FindChildByName(L"text_status_desc");
    if (!status)
        return E_FAIL;
    status->SetWindowText(text);
    return S_OK;
}
