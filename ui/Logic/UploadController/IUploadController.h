// What the operation window's link asks of the upload controller: the watched folder's scan, the
// resets and retries behind the window's buttons, the pictures chosen by hand, the import of
// another folder's images and the results page of the plan. Called on the UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "UploadRoad/UploadReset.h"

class IUploadController {
public:
    // What UploadManualFiles answers when no marking plan is there to take the files: nothing is
    // queued. HRESULT_FROM_WIN32(ERROR_NOT_READY).
    static constexpr HRESULT kNoMarkingPlan = static_cast<HRESULT>(0x80070015L);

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

protected:
    ~IUploadController() = default;
};
