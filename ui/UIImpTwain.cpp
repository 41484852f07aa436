// The controller's hooks for the TWAIN scanner layer (Twain/): the scan start and stop on
// ScannerThread, the UI-thread handlers of its outcomes, its error handler and the entry that
// feeds it window messages. Nothing in the program starts this road; the folder monitor is the
// scanning road in use.
//
// The scanner wrapper belongs to ScannerThread: it is made, used and deleted there only, so every
// TWAIN triplet is sent from that one thread, as the data source manager requires. Entries called
// on other threads (the window messages, a cancel, the release after a handler on the UI thread)
// post their work to ScannerThread; two ends of a scan (a cancel and a refused source, say) cannot
// free the wrapper twice.
#include "UIImp.h"

#include <atl/atl.h>
#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "FileHelper.h"
#include "OperationDlg/OperationDlg.h"
#include "TextEncoding.h"
#include "Twain/CustomTwainErrorCode.h"
#include "Twain/TWAINWrapper_Scanner.h"
#include "UIHelpCallback/UIHelpCallback.h"
#include "XLog.h"

namespace {
const wchar_t kSourceName[] = L"UIImp";
const char kScannerInput[] = "OmbiFolder\\ScannerInput\\";
}  // namespace

HRESULT CUIImp::_ScannerThread_StartScan()
{
    if (!m_uiLoopProxy) {
        QuarneBase::AssertOut(kSourceName, 993, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 996, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    std::string folder;
    GetScannerTempFolder(folder);
    if (folder.find("\\OmbiFolder\\ScannerInput\\") == std::string::npos) {
        if (folder.empty() || folder.back() != '\\')
            folder += '\\';
        folder += kScannerInput;
    }

    // A scan start replaces a wrapper left by an earlier start on this thread.
    _ScannerThread_ReleaseScanner();
    CTWAINWrapper_Scanner* scanner = new CTWAINWrapper_Scanner;
    {
        base::AutoLock hold(m_scannerLock);
        m_pScanner = scanner;
    }
    scanner->Open(this, m_hWnd, this);

    m_scannerSourceSelecting = true;
    bool accepted = true;
    const int lastError = scanner->SelectSource(&accepted);
    m_scannerSourceSelecting = false;
    if (lastError != 0)
        XLog(64, L"CUIImp::_ScannerThread_StartScan连接扫描仪错误码：%d", lastError);
    else
        XLog(32, L"CUIImp::_ScannerThread_StartScan连接扫描仪正常");

    if (!scanner->LastSelection()) {
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnCancelSelectScannerSource, lastError, accepted));
        return 0;
    }

    CreateDirectoryRecursive(folder);
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    const int started = scanner->StartScan(folder, settings);
    if (started != 0) {
        XLog(64, L"开始扫描图片错误码：%d", started);
        scanner->CancelScan();
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnScannerInitFailed));
        return 0;
    }
    m_scannerScanning = true;
    m_scanStartTick = GetTickCount();
    XLog(64, L"开始扫描处理");
    PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnUpdateScanImageCount, GetScanCounts().images));
    if (ConnectUploadServer(m_machineId) < 0) {
        XLog(64, L"CUIImp::_UIThread_RetryUpload连接服务器失败");
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnServerConnectStatus, 1));
    }
    return 0;
}

HRESULT CUIImp::CancelScan()
{
    PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_ScannerThread_CancelScan));
    return 0;
}

HRESULT CUIImp::_ScannerThread_CancelScan()
{
    // Only this thread deletes the wrapper, so it stays valid while this task uses it.
    if (CTWAINWrapper_Scanner* scanner = ScannerOfThisThread())
        scanner->CancelScan();
    return 0;
}

HRESULT CUIImp::_ScannerThread_StopScan()
{
    CTWAINWrapper_Scanner* scanner = ScannerOfThisThread();
    if (!scanner)
        return 0;
    CTwainHelp* help = scanner->GetHelp();
    if (!help)
        QuarneBase::AssertOut(L"TWAINWrapper_Scanner", 24, L"m_help", L"no TWAIN helper");
    else
        help->EndTransfer();
    scanner->CancelScan();
    return _ScannerThread_ReleaseScanner();
}

CTWAINWrapper_Scanner* CUIImp::ScannerOfThisThread()
{
    base::AutoLock hold(m_scannerLock);
    return m_pScanner;
}

HRESULT CUIImp::_ScannerThread_ReleaseScanner()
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

void CUIImp::ReleaseScanner()
{
    PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_ScannerThread_ReleaseScanner));
}

bool CUIImp::HasScanner()
{
    base::AutoLock hold(m_scannerLock);
    return m_pScanner != nullptr;
}

int CUIImp::ShouldTransfer(const TW_IMAGEINFO&)
{
    return 0;
}

void CUIImp::OnImagesTransferred(const ImageSaveRecord&)
{
    const int count = GetScanCounts().images;
    XLog(64, L"共收到%d张图片", count);
    _UIThread_OnScanFinished(count);
}

HRESULT CUIImp::_UIThread_OnScanFinished(int count)
{
    m_scannerScanning = false;
    m_scannerSourceSelecting = false;
    m_road.ResetScan();
    XLog(64, L"结束扫描处理，共扫描%d张图片，耗时：%d秒", count,
         static_cast<int>((GetTickCount() - m_scanStartTick) / 1000));
    if (GetCurrentThreadId() != m_uiThreadId) {
        XLog(64, L"_UIThread_OnScanFinished非UI线程更新界面，可能引起崩溃");
        QuarneBase::AssertOut(kSourceName, 879, L"UI thread", L"not on the UI thread");
        return 0;
    }
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 882, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    ReleaseScanner();
    m_pOperationDlg->ShowScannerPage(4);
    if (count == 0) {
        XLog(64, L"扫描到的答案卡图像数量为0，请重新扫描");
        m_pOperationDlg->SwitchMainTab(0);
    } else {
        m_pOperationDlg->SetUploadingTipText(true);
    }
    return 0;
}

HRESULT CUIImp::_UIThread_OnCancelSelectScannerSource(int, bool accepted)
{
    ReleaseScanner();
    if (!CheckUIThread(L"_UIThread_OnCancelSelectScannerSource"))
        return 0;
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 921, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (m_pOperationDlg->IsWindow())
        m_pOperationDlg->SwitchMainTab(0);
    if (!accepted)
        UIToastCallback::GetInstance()->ShowToast(L"不支持的扫描仪设备，请重新选择!", L"错误");
    if (m_pOperationDlg->IsWindow())
        ::InvalidateRect(m_pOperationDlg->m_hWnd, nullptr, TRUE);
    if (!m_uiLoopProxy) {
        QuarneBase::AssertOut(kSourceName, 931, L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    m_uiLoopProxy->PostDelayedTask(base::NewRunnableMethod(this, &CUIImp::_UIThread_RedrawOperationWindow), 200);
    return 0;
}

HRESULT CUIImp::_UIThread_OnScannerInitFailed()
{
    ReleaseScanner();
    if (!CheckUIThread(L"_UIThread_OnScannerInitFailed"))
        return 0;
    if (!m_pOperationDlg) {
        QuarneBase::AssertOut(kSourceName, 952, L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    if (m_pOperationDlg->IsWindow())
        m_pOperationDlg->ShowScannerPage(1);
    return 0;
}

HRESULT CUIImp::OnTwainError(int code)
{
    if (code == ERR_TWAIN_USER_CLICK_CANCLE) {
        PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_ScannerThread_StopScan), 200);
        m_road.SetUserCancelled(true);
        m_scannerScanning = false;
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnScanCancel));
    }
    const std::wstring name = Utf8ToWide(GetTwainErrorName(code));
    XLog(64, L"error message:%s", name.c_str());
    return 0;
}

void CUIImp::OnError(int code)
{
    OnTwainError(code);
}

HRESULT CUIImp::DispatchTwainMessage(IDataStruct* record)
{
    if (!record) {
        QuarneBase::AssertOut(kSourceName, 355, L"record", L"no message record");
        return E_POINTER;
    }
    // Handles and parameters are pointer-sized; a record may carry them as 32 or 64 bits.
    auto pointerSized = [record](const wchar_t* key) -> ULONGLONG {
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
    ULONG time = 0;
    if (SUCCEEDED(record->GetUInt(L"time", &time)))
        message.time = time;
    LONG x = 0, y = 0;
    if (SUCCEEDED(record->GetInt(L"pt.x", &x)))
        message.pt.x = x;
    if (SUCCEEDED(record->GetInt(L"pt.y", &y)))
        message.pt.y = y;
    // The source answers on the thread that enabled it: the message is handed over there.
    PostWorkerTask(kScannerThread, base::NewRunnableMethod(this, &CUIImp::_ScannerThread_ProcessTwainMessage, message));
    return 0;
}

HRESULT CUIImp::_ScannerThread_ProcessTwainMessage(MSG message)
{
    if (CTWAINWrapper_Scanner* scanner = ScannerOfThisThread())
        scanner->ProcessMessage(&message);
    return 0;
}
