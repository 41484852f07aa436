// An upload view that shows nothing and records what the upload controller shows, in order, as
// short lines ("scanner page 4", "main tab 2", "counters 4/0", "received 4", "result 4", ...).
// Its result page resets the upload as the operation window's does. UI thread, except
// GetBackupFolder.
#pragma once

#include <string>
#include <vector>

#include <base/lock.h>

#include "UploadController/IUploadView.h"

class CUploadController;

class RecordingUploadView : public IUploadView {
public:
    // The controller whose upload the result page resets (none: no reset).
    void SetController(CUploadController* controller) { m_controller = controller; }
    void SetBackupFolder(const std::wstring& folder);

    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }
    // The image counts of the result pages shown, in order.
    std::vector<int> Results() const;
    // The last line that starts with prefix, without it; empty when none.
    std::string Last(const std::string& prefix) const;
    size_t Count(const std::string& line) const;

    bool IsOpen() override { return true; }
    void RestoreWindow() override { m_lines.push_back("restore"); }
    HRESULT ShowMainTab(MainTab tab) override;
    HRESULT ShowScannerPage(ScannerPage page) override;
    HRESULT SetUploadCounters(int uploaded, int failed) override;
    HRESULT SetReceivedCount(int received) override;
    HRESULT ShowConnecting() override;
    HRESULT ShowConnectError() override;
    HRESULT ShowMonitorCancelButton(bool show) override;
    HRESULT ShowMalformedFileTip(bool show) override;
    HRESULT HideConfirmUploadEndWindow() override;
    HRESULT ShowUploadResult(const std::wstring& accessUrl, int uploadedImageCount) override;
    HRESULT ShowUploadFailedResult() override;
    HRESULT ShowPlanError() override;
    void ShowMessage(const std::wstring& text, const std::wstring& caption) override;
    void ShowToast(const std::wstring& text, const std::wstring& title) override;
    std::wstring GetBackupFolder() override;

private:
    CUploadController* m_controller = nullptr;
    std::vector<std::string> m_lines;
    base::Lock m_folderLock;
    std::wstring m_backupFolder;
};
