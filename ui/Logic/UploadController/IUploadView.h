// IUploadView: what the upload controller shows of a scan and its upload: the operation window's
// main tabs and scanner pages, the counters, the connection panels, the result page, and a message
// or a toast. The operation window implements it; tests record the calls with one of their own.
// UI thread, except GetBackupFolder (any thread).
#pragma once

#include <windows.h>

#include <string>

// The pages of the scanner tab.
enum class ScannerPage { kInit, kInitFailed, kChooseExam, kChooseFolder, kScanning, kResult };
// The main tabs.
enum class MainTab { kHome, kScanner, kResult };

class IUploadView {
public:
    virtual ~IUploadView() = default;

    // False once the window is gone (a view that is not there shows nothing).
    virtual bool IsOpen() = 0;
    // Brings the window back from the notification area or the task bar.
    virtual void RestoreWindow() = 0;
    // The result tab clears the scanning page's counters.
    virtual HRESULT ShowMainTab(MainTab tab) = 0;
    virtual HRESULT ShowScannerPage(ScannerPage page) = 0;
    virtual HRESULT SetUploadCounters(int uploaded, int failed) = 0;
    virtual HRESULT SetReceivedCount(int received) = 0;
    virtual HRESULT ShowConnecting() = 0;
    virtual HRESULT ShowConnectError() = 0;
    virtual HRESULT ShowMonitorCancelButton(bool show) = 0;
    virtual HRESULT ShowMalformedFileTip(bool show) = 0;
    virtual HRESULT HideConfirmUploadEndWindow() = 0;
    // A task went up: "成功上传%d份答题卡" with half the images.
    virtual HRESULT ShowUploadResult(const std::wstring& accessUrl, int uploadedImageCount) = 0;
    // The failure panel of the pictures chosen by hand, with "重新上传".
    virtual HRESULT ShowUploadFailedResult() = 0;
    // The marking plan could not be made: the box "网络连接失败，请重试！" over the window.
    virtual HRESULT ShowPlanError() = 0;
    // A message box over the window.
    virtual void ShowMessage(const std::wstring& text, const std::wstring& caption) = 0;
    virtual void ShowToast(const std::wstring& text, const std::wstring& title) = 0;
    // The backup folder of the account whose settings the window shows; empty when none.
    virtual std::wstring GetBackupFolder() = 0;
};
