// What the operation window's link asks of the controller: the signed-in user, the requests of
// exams and plans, the scan and its upload, the label client and the close. Called on the UI
// thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "UploadRoad/UploadReset.h"

class IMarkingController {
public:
    // What UploadManualFiles answers when no marking plan is there to take the files: nothing is
    // queued. HRESULT_FROM_WIN32(ERROR_NOT_READY).
    static constexpr HRESULT kNoMarkingPlan = static_cast<HRESULT>(0x80070015L);

    // The signed-in user, as the sign-in result stored it.
    virtual void GetUserName(std::wstring& userName) const = 0;
    virtual void GetPhotoPath(std::wstring& photo) const = 0;
    virtual HRESULT GetSchoolId(int& schoolId) const = 0;

    // Requests to the client library; their answers come back through the controller.
    virtual HRESULT RequestExamList(int schoolId, int checkMode) = 0;
    virtual HRESULT RequestCreatePlan(BSTR planName, int schoolId, int examId) = 0;

    // The scan and its upload.
    virtual HRESULT StartScan() = 0;
    virtual HRESULT StartMonitorFolder(const wchar_t* folder) = 0;
    virtual HRESULT ResetUpload(UploadReset scope) = 0;
    virtual HRESULT PostRetryFailedUploads() = 0;
    virtual HRESULT BeginUploadScanned() = 0;
    virtual HRESULT CancelScanResult() = 0;
    virtual HRESULT RetryAllUploads() = 0;
    // The results page of the marking plan created last (empty before one).
    virtual std::wstring GetPlanAccessUrl() = 0;
    // paths in the ANSI code page; kNoMarkingPlan when there is no plan to take them.
    virtual HRESULT UploadManualFiles(const std::vector<std::string>& paths) = 0;
    virtual HRESULT ImportImageFolder(const std::wstring& folder) = 0;

    // Starts the label client for the signed-in user.
    virtual void PrintQRCode() = 0;

    // Closing: a negative answer keeps the window; ExitApplication ends the process.
    virtual HRESULT CanCloseOperationWindow() = 0;
    virtual void ExitApplication() = 0;

protected:
    ~IMarkingController() = default;
};
