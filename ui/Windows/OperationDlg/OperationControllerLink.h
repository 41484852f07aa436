// COperationControllerLink: the operation window's way to the program: the controller and the
// upload controller it is handed, the scan-folder monitor, the settings object "DebugSetImpl" and
// the shell's folder picker. Lives on the UI thread with its window.
#pragma once

#include "IMarkingController.h"
#include "OperationDlg/IOperationController.h"
#include "UploadController/IUploadController.h"

// Only a pointer to the window is kept, so a forward declaration is enough here.
class COperationDlg;

// Holds three pointers that it is handed and never deletes. Each override only forwards or reads
// settings.
class COperationControllerLink : public IOperationController {
public:
    // The pointers are stored as given, with no null check. Methods dereference them on each call,
    // so all three must outlive the link. COperationDlg passes itself as window.
    COperationControllerLink(COperationDlg* window, IMarkingController* controller, IUploadController* upload)
        : m_window(window), m_controller(controller), m_upload(upload)
    {
    }

    std::wstring GetUserName() override;
    std::wstring GetPhotoPath() override;
    int GetSchoolId() override;
    std::wstring GetFileServerBase() override;

    HRESULT RequestExamList(int schoolId, int checkMode) override;
    HRESULT RequestCreatePlan(const std::wstring& planName, int schoolId, int examId) override;
    void SelectExam(const std::wstring& title) override;
    void ShowExamItemTip(const std::wstring& text, int x, int y, int width) override;

    void StartScan() override;
    HRESULT StartMonitorFolder(const std::wstring& folder) override;
    void ResetUpload(UploadReset scope) override;
    void RetryFailedUploads() override;
    void BeginUploadScanned() override;
    void CancelScanResult() override;
    void RetryAllUploads() override;
    void PrintQRCode() override;

    std::wstring GetScanDirectory() override;
    HRESULT SaveScanDirectory(const std::wstring& folder) override;
    void StopMonitor() override;
    void EndScanNow() override;

    HRESULT CanCloseOperationWindow() override;
    void ExitApplication() override;

    bool ReadGeneralSetting(const wchar_t* key, LONG* value) override;
    HRESULT BrowseForFolder(HWND owner, std::wstring* folder) override;

    CSettingsStore* GetSettingsStore() override;
    std::string GetHelpPageUrl() override;
    std::string GetHomePageUrl() override;
    std::string GetPlanAccessUrl() override;
    bool UploadManualFiles(const std::vector<std::string>& paths) override;
    void ImportImageFolder(const std::wstring& folder) override;
    std::wstring GetMonitoredFolder() override;

private:
    // Receives SelectExam and ShowExamItemTip, which turn into SetExamName and ShowNameTip.
    COperationDlg* m_window;
    // User data, the exam list, plan creation, the scan start, QR printing and closing.
    IMarkingController* m_controller;
    // Monitor start, resets, retries, manual uploads, folder import and the plan's access address.
    IUploadController* m_upload;
};
