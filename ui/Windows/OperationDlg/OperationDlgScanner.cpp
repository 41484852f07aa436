// The scanning pages (scanner pages 0, 1, 3, 4 and 5) and the result page: what the controller
// writes on them while a scan runs, and the teacher's buttons.
#include "OperationDlg/OperationDlg.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <soui/STabCtrl.h>

#include "AssertOut.h"
#include "OperationDlg/OperationDlgSource.h"

using operation_dlg::ReportMissingControl;

// Showing the result page also resets the scanner panel's counters.
HRESULT COperationDlg::SwitchMainTab(int page)
{
    if (!IsWindow())
        return E_FAIL;
    ShowMainPageIfNot(page);
    if (page == kPageResult)
        m_scannerPanel.ResetCounters();
    return S_OK;
}

// The main tab is switched to the scanner page first, then the scanner's own tab is selected.
HRESULT COperationDlg::ShowScannerPage(int page)
{
    if (!IsWindow())
        return E_FAIL;
    ShowMainPageIfNot(kPageScanner);
    return m_scannerPanel.SelectScannerTab(page);
}

// This and the next three methods forward to the scanner panel only while the window exists.
HRESULT COperationDlg::SetUploadCounters(int uploaded, int failed)
{
    if (!IsWindow())
        return E_FAIL;
    return m_scannerPanel.SetCounters(uploaded, failed);
}

HRESULT COperationDlg::SetReceivedCount(int received)
{
    if (!IsWindow())
        return E_FAIL;
    return m_scannerPanel.SetReceivedCount(received);
}

HRESULT COperationDlg::ShowConnecting()
{
    if (!IsWindow())
        return E_FAIL;
    return m_scannerPanel.ShowConnecting();
}

HRESULT COperationDlg::ShowConnectError()
{
    if (!IsWindow())
        return E_FAIL;
    return m_scannerPanel.ShowConnectError();
}

HRESULT COperationDlg::ShowMalformedFileTip(bool show)
{
    soui::SWindow* tip = FindControl<soui::SWindow>(L"text_malformed_tip", __LINE__);
    if (!tip)
        return E_FAIL;
    // Visibility is changed without redraw, and Invalidate then repaints the tip.
    tip->SetVisible(show ? TRUE : FALSE, FALSE);
    tip->Invalidate();
    return S_OK;
}

HRESULT COperationDlg::ShowMonitorCancelButton(bool show)
{
    soui::SWindow* back = FindControl<soui::SWindow>(L"btn_scanner_monitor_cancel", __LINE__);
    if (!back)
        return E_FAIL;
    back->SetVisible(show ? TRUE : FALSE, TRUE);
    return S_OK;
}

HRESULT COperationDlg::HideConfirmUploadEndWindow()
{
    soui::SWindow* confirm = FindControl<soui::SWindow>(L"window_confirm_upload_end", __LINE__);
    if (!confirm)
        return E_FAIL;
    confirm->SetVisible(FALSE, TRUE);
    return S_OK;
}

// The first argument is not used. The count is halved with integer division, e.g. 7 images give 3
// sheets.
HRESULT COperationDlg::ShowUploadResult(const std::wstring&, int uploadedImageCount)
{
    if (!IsWindow()) {
        OMBI_ASSERT_OUT(operation_dlg::kAssertSource, L"IsWindow()", L"no operation window");
        return E_FAIL;
    }
    soui::SWindow* success = FindControl<soui::SWindow>(L"window_upload_success", __LINE__);
    soui::SWindow* failed = FindControl<soui::SWindow>(L"window_upload_failed", __LINE__);
    // The text control is looked up only when the success window exists.
    soui::SWindow* text = success ? FindControl<soui::SWindow>(L"text_upload_finished", __LINE__) : nullptr;
    if (!success || !failed || !text)
        return E_FAIL;
    success->SetVisible(TRUE, TRUE);
    failed->SetVisible(FALSE, TRUE);
    wchar_t result[64];
    _snwprintf(result, 64, L"成功上传%d份答题卡", uploadedImageCount / 2);
    result[63] = 0;
    text->SetWindowText(result);
    // The task has ended; the teacher gave nothing up.
    m_controller->ResetUpload(UploadReset::kNothing);
    return S_OK;
}

HRESULT COperationDlg::ShowUploadFailedResult()
{
    if (!IsWindow())
        return E_FAIL;
    soui::SWindow* success = FindControl<soui::SWindow>(L"window_upload_success", __LINE__);
    soui::SWindow* failed = FindControl<soui::SWindow>(L"window_upload_failed", __LINE__);
    if (!success || !failed)
        return E_FAIL;
    // Switching to the result page also resets the panel's counters before the failure window is
    // shown.
    SwitchMainTab(kPageResult);
    success->SetVisible(FALSE, TRUE);
    failed->SetVisible(TRUE, TRUE);
    return S_OK;
}

// Same contract as the exam page: true when handled here, false otherwise.
bool COperationDlg::DispatchScannerEvent(int eventId, const std::wstring& name)
{
    if (eventId == soui::EVT_CMD) {
        if (name == L"btn_scanner_monitor_cancel") {
            OnScannerMonitorCancel();
        } else if (name == L"btn_connecting_retry" || name == L"btn_uploading_retry") {
            m_controller->RetryFailedUploads();
        } else if (name == L"btn_connecting_cancel_task" || name == L"btn_connecting_cancel" ||
                   name == L"btn_uploading_return") {
            // These buttons belong to scanning, so the scan upload is reset.
            OnCancelTask(UploadReset::kScan);
        } else if (name == L"btn_upload_failed_cancel") {
            // The failure page is that of the pictures chosen by hand.
            OnCancelTask(UploadReset::kManual);
        } else if (name == L"btn_scanner_back") {
            ShowMainPageIfNot(kPageHome);
        } else if (name == L"btn_choose_scanner_dir") {
            // The chosen folder goes only into the result-folder edit that OnConfirmScanFolder
            // reads. m_chosenScanFolder is not changed here.
            if (soui::SWindow* error = FindControl<soui::SWindow>(L"window_choose_scanner_dir_error", __LINE__))
                error->SetVisible(FALSE, TRUE);
            std::wstring folder;
            if (SUCCEEDED(ChooseScanFolder(&folder))) {
                if (soui::SWindow* edit = FindControl<soui::SWindow>(L"edit_sanner_result_dir", __LINE__))
                    edit->SetWindowText(folder);
            }
        } else if (name == L"btn_choose_scanner_next_step") {
            OnConfirmScanFolder();
        } else if (name == L"btn_choose_scanner_cancel") {
            if (soui::SWindow* error = FindControl<soui::SWindow>(L"window_choose_scanner_dir_error", __LINE__))
                error->SetVisible(FALSE, TRUE);
            // Cancel returns to the exam page after hiding any folder error.
            ShowScannerPage(CScannerPanelManager::kPageChooseExam);
        } else if (name == L"button_confirm_upload_end") {
            m_controller->EndScanNow();
        } else if (name == L"btn_scan_finished_begin_uplaod") {
            m_controller->BeginUploadScanned();
        } else if (name == L"btn_scan_finished_cancel") {
            m_controller->CancelScanResult();
        } else if (name == L"btn_upload_failed_begin_uplaod") {
            m_controller->RetryAllUploads();
        } else if (name == L"btn_go_on_upload") {
            OnGoOnUpload();
        } else if (name == L"btn_upload_finished") {
            OpenWebPage(m_controller->GetPlanAccessUrl());
        } else if (name == L"btn_return_plan_page") {
            OnReturnPlanPage();
        } else if (name == L"link_import_image_files") {
            OnImportImageFolder();
        } else {
            return false;
        }
        return true;
    }
    // Hover turns the two buttons' text white, and leave turns it back. The event counts as
    // handled even if the button is missing.
    if ((eventId == soui::EVT_MOUSE_HOVER || eventId == soui::EVT_MOUSE_LEAVE) &&
        (name == L"btn_go_on_upload" || name == L"btn_upload_finished")) {
        if (soui::SWindow* button = FindControl<soui::SWindow>(name.c_str(), __LINE__)) {
            button->SetAttribute(L"colorText", eventId == soui::EVT_MOUSE_HOVER ? L"#FFFFFF" : L"#444444");
            button->Invalidate();
        }
        return true;
    }
    return false;
}

void COperationDlg::OnScannerMonitorCancel()
{
    // Watching stops before the exam page is shown again.
    m_controller->StopMonitor();
    ShowScannerPage(CScannerPanelManager::kPageChooseExam);
}

void COperationDlg::OnCancelTask(UploadReset scope)
{
    // The upload is reset even when the window no longer exists.
    m_controller->ResetUpload(scope);
    if (!IsWindow()) {
        OMBI_ASSERT_OUT(operation_dlg::kAssertSource, L"IsWindow()", L"no operation window");
        return;
    }
    SwitchMainTab(kPageHome);
}

// Same steps as the end of OnNextStep, without requesting a plan. A blank folder shows the folder
// error and returns S_OK.
HRESULT COperationDlg::OnConfirmScanFolder()
{
    soui::SWindow* edit = FindControl<soui::SWindow>(L"edit_sanner_result_dir", __LINE__);
    if (!edit)
        return E_FAIL;
    const std::wstring folder = operation_dlg::Trim(edit->GetWindowText());
    if (folder.empty()) {
        ShowControl(L"window_choose_scanner_dir_error", true);
        return S_OK;
    }
    m_controller->StartMonitorFolder(folder);
    if (FAILED(ShowControl(L"wnd_file_manage_tip", true)))
        return E_FAIL;
    m_controller->SaveScanDirectory(folder);
    ShowScannerPage(CScannerPanelManager::kPageScanning);
    return S_OK;
}

// Shows the back button again, zeroes the received count and resets the upload without giving
// anything up, then returns to scanning.
void COperationDlg::OnGoOnUpload()
{
    if (soui::SWindow* back = FindControl<soui::SWindow>(L"btn_scanner_monitor_cancel", __LINE__))
        back->SetVisible(TRUE, TRUE);
    m_scannerPanel.SetReceivedCount(0);
    m_controller->ResetUpload(UploadReset::kNothing);
    ShowScannerPage(CScannerPanelManager::kPageScanning);
}

void COperationDlg::OnReturnPlanPage()
{
    // Watching is stopped before a new scan is started.
    m_controller->StopMonitor();
    m_controller->StartScan();
}
