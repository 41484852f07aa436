// What the operation window asks of the rest of the program: the controller, the scan-folder
// monitor, the settings object, the system's folder picker and the windows and tools that lie
// outside the window. COperationControllerLink is the program's own; tests drive the window with
// one of theirs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "UploadRoad/UploadReset.h"

class CSettingsStore;

class IOperationController {
public:
    virtual ~IOperationController() = default;

    // The signed-in user.
    virtual std::wstring GetUserName() = 0;
    virtual std::wstring GetPhotoPath() = 0;
    virtual int GetSchoolId() = 0;
    // The platform's file server, a plain HTTP address ending in "/", before a photo path.
    virtual std::wstring GetFileServerBase() = 0;

    // Requests of the controller; their answers come back through the controller.
    virtual HRESULT RequestExamList(int schoolId, int checkMode) = 0;
    virtual HRESULT RequestCreatePlan(const std::wstring& planName, int schoolId, int examId) = 0;
    virtual void SelectExam(const std::wstring& title) = 0;
    virtual void ShowExamItemTip(const std::wstring& text, int x, int y, int width) = 0;

    // The scan and its upload.
    virtual void StartScan() = 0;
    virtual HRESULT StartMonitorFolder(const std::wstring& folder) = 0;
    // scope: what the reset gives up.
    virtual void ResetUpload(UploadReset scope) = 0;
    // Posts the retry of the failed uploads to the first upload thread.
    virtual void RetryFailedUploads() = 0;
    virtual void BeginUploadScanned() = 0;
    virtual void CancelScanResult() = 0;
    virtual void RetryAllUploads() = 0;
    virtual void PrintQRCode() = 0;

    // The scan-folder monitor.
    virtual std::wstring GetScanDirectory() = 0;
    virtual HRESULT SaveScanDirectory(const std::wstring& folder) = 0;
    virtual void StopMonitor() = 0;
    // Takes the scan as finished now.
    virtual void EndScanNow() = 0;

    // Closing: a negative answer keeps the window; ExitApplication ends the process.
    virtual HRESULT CanCloseOperationWindow() = 0;
    virtual void ExitApplication() = 0;

    // An integer of section "general" of the settings object "DebugSetImpl": false when the
    // object does not exist; a missing key reads 0.
    virtual bool ReadGeneralSetting(const wchar_t* key, LONG* value) = 0;

    // The folder picker: S_OK with the chosen folder, E_FAIL when cancelled.
    virtual HRESULT BrowseForFolder(HWND owner, std::wstring* folder) = 0;

    // The settings of the accounts (the window's, its settings window's and its reminder's).
    virtual CSettingsStore* GetSettingsStore() = 0;

    // Web pages, as UTF-8 addresses: the help page, the platform's home page, and the results
    // page of the marking plan created last (empty before one).
    virtual std::string GetHelpPageUrl() = 0;
    virtual std::string GetHomePageUrl() = 0;
    virtual std::string GetPlanAccessUrl() = 0;

    // Uploads the pictures chosen by hand (paths in the thread's ANSI code page) into the marking
    // plan of now. False when there is none: nothing is queued.
    virtual bool UploadManualFiles(const std::vector<std::string>& paths) = 0;
    // Copies the folder's pictures into the watched scan folder.
    virtual void ImportImageFolder(const std::wstring& folder) = 0;
    // The folder that the scan-folder monitor watches (empty before it started).
    virtual std::wstring GetMonitoredFolder() = 0;
};
