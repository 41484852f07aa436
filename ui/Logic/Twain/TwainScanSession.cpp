/*
 * Runs one TWAIN scan on ScannerThread for a host. _ScannerThread_StartScan builds the target
 * folder and replaces any earlier CTWAINWrapper_Scanner. It then lets the source be chosen, starts
 * the scan and reports each outcome to the host. The wrapper pointer is shared under
 * m_scannerLock, but only ScannerThread tasks create, use and delete the wrapper. Callers on other
 * threads (CancelScan, ReleaseScanner, DispatchTwainMessage, and a user cancel through
 * OnTwainError) post a _ScannerThread_ method through the host's PostScannerTask.
 * _ScannerThread_ReleaseScanner swaps the pointer to null before deleting it, so a second release
 * finds nothing to free.
 */
#include "Twain/TwainScanSession.h"

#include <atl/atl.h>
#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "FileHelper.h"
#include "TextEncoding.h"
#include "Twain/CustomTwainErrorCode.h"
#include "Twain/TWAINWrapper_Scanner.h"
#include "XLog.h"

namespace {
const wchar_t kSourceName[] = L"UIImp";
const char kScannerInput[] = "OmbiFolder\\ScannerInput\\";
const int64_t kStopDelayMs = 200;
}  // namespace

CTwainScanSession::CTwainScanSession(ITwainScanHost* host, IImageSaveObserver* imageObserver)
    : m_host(host), m_imageObserver(imageObserver)
{
}

// A wrapper still there is left alone: only ScannerThread may send its closing triplets, and that
// thread has ended by now.
CTwainScanSession::~CTwainScanSession() = default;

HRESULT CTwainScanSession::_ScannerThread_StartScan()
{
    std::string folder;
    HWND parent = nullptr;
    if (FAILED(m_host->PrepareTwainScan(folder, parent)))
        return E_FAIL;
    if (folder.find("\\OmbiFolder\\ScannerInput\\") == std::string::npos) {
        if (folder.empty() || folder.back() != '\\')
            folder += '\\';
        folder += kScannerInput;
    }

    // The wrapper of an earlier start is freed before the new one is published, so the session
    // holds at most one wrapper.
    _ScannerThread_ReleaseScanner();
    CTWAINWrapper_Scanner* scanner = new CTWAINWrapper_Scanner;
    {
        // The pointer is published under the lock so that HasScanner on another thread sees it;
        // the wrapper itself is then used without the lock.
        base::AutoLock hold(m_scannerLock);
        m_pScanner = scanner;
    }
    scanner->Open(m_imageObserver, parent, this);

    // The host is told before and after SelectSource, which blocks this thread while the source is
    // being chosen; the false call follows whatever SelectSource returns.
    m_host->OnTwainSourceSelecting(true);
    bool accepted = true;
    const int lastError = scanner->SelectSource(&accepted);
    m_host->OnTwainSourceSelecting(false);
    if (lastError != 0)
        XLog(64, L"CUIImp::_ScannerThread_StartScan连接扫描仪错误码：%d", lastError);
    else
        XLog(32, L"CUIImp::_ScannerThread_StartScan连接扫描仪正常");

    // With no source chosen, the host gets the error code and the accepted flag, and the wrapper
    // stays until the next start or release deletes it.
    if (!scanner->LastSelection()) {
        m_host->OnTwainSourceNotSelected(lastError, accepted);
        return 0;
    }

    // The folder is made only after a source was chosen; settings stays null unless GetNamedObject
    // fills it, and StartScan gets it either way.
    CreateDirectoryRecursive(folder);
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    const int started = scanner->StartScan(folder, settings);
    // A failed start cancels the scan on the wrapper and tells the host; the wrapper is kept, so a
    // later start or release deletes it.
    if (started != 0) {
        XLog(64, L"开始扫描图片错误码：%d", started);
        scanner->CancelScan();
        m_host->OnTwainScanInitFailed();
        return 0;
    }
    // The tick is stored atomically because SecondsSinceScanStart may read it from another thread.
    InterlockedExchange(&m_scanStartTick, static_cast<LONG>(GetTickCount()));
    XLog(64, L"开始扫描处理");
    m_host->OnTwainScanStarted();
    return 0;
}

HRESULT CTwainScanSession::CancelScan()
{
    // Posted with no delay; 0 is returned at once, before the cancel runs.
    m_host->PostScannerTask(base::NewRunnableMethod(this, &CTwainScanSession::_ScannerThread_CancelScan), 0);
    return 0;
}

HRESULT CTwainScanSession::_ScannerThread_CancelScan()
{
    // Only this thread deletes the wrapper, so it stays valid while this task uses it.
    if (CTWAINWrapper_Scanner* scanner = ScannerOfThisThread())
        scanner->CancelScan();
    return 0;
}

HRESULT CTwainScanSession::_ScannerThread_StopScan()
{
    CTWAINWrapper_Scanner* scanner = ScannerOfThisThread();
    if (!scanner)
        return 0;
    // The helper's transfer is ended before the scan is cancelled and the wrapper deleted; a
    // missing helper only raises the assertion, and the cancel and release still run.
    CTwainHelp* help = scanner->GetHelp();
    if (!help)
        OMBI_ASSERT_OUT(L"TWAINWrapper_Scanner", L"m_help", L"no TWAIN helper");
    else
        help->EndTransfer();
    scanner->CancelScan();
    return _ScannerThread_ReleaseScanner();
}

CTWAINWrapper_Scanner* CTwainScanSession::ScannerOfThisThread()
{
    base::AutoLock hold(m_scannerLock);
    return m_pScanner;
}

HRESULT CTwainScanSession::_ScannerThread_ReleaseScanner()
{
    CTWAINWrapper_Scanner* scanner = nullptr;
    {
        base::AutoLock hold(m_scannerLock);
        scanner = m_pScanner;
        m_pScanner = nullptr;
    }
    delete scanner;
    return 0;
}

void CTwainScanSession::ReleaseScanner()
{
    m_host->PostScannerTask(base::NewRunnableMethod(this, &CTwainScanSession::_ScannerThread_ReleaseScanner), 0);
}

bool CTwainScanSession::HasScanner()
{
    base::AutoLock hold(m_scannerLock);
    return m_pScanner != nullptr;
}

int CTwainScanSession::SecondsSinceScanStart() const
{
    // The compare-exchange of 0 with 0 reads the tick atomically without changing it. The unsigned
    // subtraction survives GetTickCount's wrap: a start of 4294967000 and a now of 704 give 1000
    // ms, so 1 second. Before any scan the tick is 0.
    const DWORD start = static_cast<DWORD>(InterlockedCompareExchange(const_cast<LONG*>(&m_scanStartTick), 0, 0));
    return static_cast<int>((GetTickCount() - start) / 1000);
}

int CTwainScanSession::ShouldTransfer(const TW_IMAGEINFO&)
{
    // Returns 0 for every image.
    return 0;
}

void CTwainScanSession::OnImagesTransferred(const ImageSaveRecord&)
{
    m_host->OnTwainImagesTransferred();
}

HRESULT CTwainScanSession::OnTwainError(int code)
{
    // Only the user's cancel stops the scan: the stop is posted to ScannerThread with a delay of
    // kStopDelayMs (200 ms), and the host hears of the cancel at once, before the stop runs.
    if (code == ERR_TWAIN_USER_CLICK_CANCLE) {
        m_host->PostScannerTask(base::NewRunnableMethod(this, &CTwainScanSession::_ScannerThread_StopScan),
                                kStopDelayMs);
        m_host->OnTwainScanCancelled();
    }
    // Every code, cancel or not, is logged by its name after conversion from UTF-8.
    const std::wstring name = Utf8ToWide(GetTwainErrorName(code));
    XLog(64, L"error message:%s", name.c_str());
    return 0;
}

void CTwainScanSession::OnError(int code)
{
    OnTwainError(code);
}

HRESULT CTwainScanSession::DispatchTwainMessage(IDataStruct* record)
{
    if (!record) {
        OMBI_ASSERT_OUT(kSourceName, L"record", L"no message record");
        return E_POINTER;
    }
    // Handles and parameters are pointer-sized; a record may carry them as 32 or 64 bits.
    auto pointerSized = [record](const wchar_t* key) -> ULONGLONG {
        // The 64-bit form is tried first, then the 32-bit form widened; a key absent in both forms
        // gives 0.
        ULONGLONG wide = 0;
        if (SUCCEEDED(record->GetUInt64(key, &wide)))
            return wide;
        ULONG narrow = 0;
        return SUCCEEDED(record->GetUInt(key, &narrow)) ? narrow : 0;
    };
    MSG message = {};
    message.hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(pointerSized(L"hwnd")));
    message.lParam = static_cast<LPARAM>(pointerSized(L"lParam"));
    message.wParam = static_cast<WPARAM>(pointerSized(L"wParam"));
    message.message = static_cast<UINT>(pointerSized(L"message"));
    // time and pt are copied only when present; otherwise they keep the 0 of the zeroed MSG.
    ULONG time = 0;
    if (SUCCEEDED(record->GetUInt(L"time", &time)))
        message.time = time;
    LONG x = 0, y = 0;
    if (SUCCEEDED(record->GetInt(L"pt.x", &x)))
        message.pt.x = x;
    if (SUCCEEDED(record->GetInt(L"pt.y", &y)))
        message.pt.y = y;
    // The source answers on the thread that enabled it: the message is handed over there.
    m_host->PostScannerTask(
        base::NewRunnableMethod(this, &CTwainScanSession::_ScannerThread_ProcessTwainMessage, message), 0);
    return 0;
}

HRESULT CTwainScanSession::_ScannerThread_ProcessTwainMessage(MSG message)
{
    // A message that arrives after the wrapper was released is dropped.
    if (CTWAINWrapper_Scanner* scanner = ScannerOfThisThread())
        scanner->ProcessMessage(&message);
    return 0;
}
