// What the folder monitor needs of the controller: the scan's counters, the images it already
// holds, and the steps at the end of a scan. The controller implements it; tests put their own in
// its place.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

struct ScanCounts {
    int images = 0;    // records in the controller's image list
    int uploaded = 0;  // images uploaded
    int failed = 0;    // images of failed items
};

class IScanMonitorHost {
public:
    virtual ~IScanMonitorHost() = default;

    virtual ScanCounts GetScanCounts() = 0;
    // The paths of the set that the controller has not received and that did not go up before, in
    // the set's order.
    virtual HRESULT CollectPendingImagePaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& pending) = 0;
    // The pages the controller holds that have not gone up (on their way, or failed and waiting
    // for the retry): a backup leaves them in the scan folder.
    virtual std::set<std::wstring> GetUnsentImagePaths() = 0;
    // Uploads the scan's last image, which has no partner, on its own. False when there is no such
    // image (it was handed on already, or the images pair up).
    virtual bool UploadUnpairedImage() = 0;
    virtual HRESULT ShowMalformedFileTip() = 0;
    virtual HRESULT ShowUploadFailedPanel() = 0;
    virtual HRESULT SendUploadEnd() = 0;
    virtual HRESULT HideConfirmUploadEndWindow() = 0;
    // The folder that receives the dated backup copies; empty when none is known.
    virtual std::wstring GetBackupFolder() = 0;
    // A backup could not be made: the files stay in the scan folder.
    virtual void OnBackupFailed(const std::wstring& backupFolder) = 0;
    // Pages that lay in the scan folder when the scan started and that the controller does not
    // hold: they stay there and are not the scan's. Called only when there are some.
    virtual void OnPagesLeftFromBefore(const std::vector<std::wstring>& pages) = 0;
};
