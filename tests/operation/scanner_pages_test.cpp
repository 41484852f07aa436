// The scanning page, the counters and the result page.
#include <gtest/gtest.h>

#include <soui/SEvents.h>

#include "OperationTestSupport.h"

namespace {

void StartScanning(OperationWindow& window)
{
    window.Fire(L"btn_link_scanner", soui::EVT_CMD);
    window->FillExamList(MakeExamArray({{11, L"期中考试"}}));
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    window.Fire(L"btn_know_file_manage_tip", soui::EVT_CMD);
}

}  // namespace

// Walks one scanning run through the states the controller can write: connecting, counting,
// connection error, then the two error-panel buttons.
TEST(ScanningPage, ShowsWhatTheControllerWrites)
{
    RecordingController controller;
    OperationWindow window(&controller);
    StartScanning(window);
    ASSERT_EQ(CScannerPanelManager::kPageScanning, window.Page(L"tab_scanner"));
    EXPECT_EQ(L"正在扫描答题卡...", window.Text(L"text_uploading_tip_text"));
    EXPECT_FALSE(window.Visible(L"text_malformed_tip"));
    EXPECT_FALSE(window.Visible(L"window_confirm_upload_end"));

    window->ShowMonitorCancelButton(true);
    window->ShowConnecting();
    EXPECT_TRUE(window.Visible(L"window_connecting"));
    EXPECT_FALSE(window.Visible(L"window_connecting_error"));
    window.Screenshot(L"scanning_connecting");

    // Setting the counters hides both connection panels, so a count that arrives after
    // "connecting" replaces that panel without any explicit hide call.
    window->SetReceivedCount(7);
    window->SetUploadCounters(3, 1);
    EXPECT_EQ(L"7", window.Text(L"text_sacnner_recv_count"));
    EXPECT_EQ(L"3", window.Text(L"text_upload_finished_count"));
    EXPECT_EQ(L"1", window.Text(L"text_upload_failed_count"));
    EXPECT_FALSE(window.Visible(L"window_connecting"));
    EXPECT_FALSE(window.Visible(L"window_connecting_error"));
    window->ShowMalformedFileTip(true);
    EXPECT_TRUE(window.Visible(L"text_malformed_tip"));
    window.Screenshot(L"scanning_counters");

    window->ShowConnectError();
    EXPECT_TRUE(window.Visible(L"window_connecting_error"));
    EXPECT_FALSE(window.Visible(L"window_connecting"));
    window.Screenshot(L"scanning_connection_error");
    window.Fire(L"btn_connecting_retry", soui::EVT_CMD);
    EXPECT_TRUE(controller.Called(L"RetryFailedUploads"));
    // Cancelling resets the upload with "scan", so the scan's pending pages are given up, and the
    // whole window returns to the home tab, not just the scanner tab.
    window.Fire(L"btn_connecting_cancel_task", soui::EVT_CMD);
    EXPECT_EQ(std::vector<std::wstring>{L"ResetUpload|scan"}, controller.CallsNamed(L"ResetUpload"));
    EXPECT_EQ(COperationDlg::kPageHome, window.Page(L"tab_main"));
}

TEST(ScanningPage, ReturnStopsTheMonitorAndGoesBackToTheExamPage)
{
    RecordingController controller;
    OperationWindow window(&controller);
    StartScanning(window);
    window->ShowMonitorCancelButton(true);
    // The cancel button only fires if it is shown, which is why the test calls
    // ShowMonitorCancelButton(true) first. It stops the monitor and returns to the exam choice, so
    // a second "下一步" must start the folder monitor again.
    window.Fire(L"btn_scanner_monitor_cancel", soui::EVT_CMD);
    EXPECT_TRUE(controller.Called(L"StopMonitor"));
    EXPECT_EQ(CScannerPanelManager::kPageChooseExam, window.Page(L"tab_scanner"));

    // A new "下一步" starts it again.
    controller.calls.clear();
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    EXPECT_TRUE(controller.Called(L"StartMonitorFolder"));
}

TEST(ResultPage, ShowsHalfTheUploadedImagesAsSheetsAndResetsTheUpload)
{
    struct Case {
        int images;
        const wchar_t* text;
    };
    // The sheet count is the image count halved with integer division. For example, 5 gives 2, 1
    // gives 0 and 200 gives 100, so an odd page never counts as a sheet.
    const Case cases[] = {{5, L"成功上传2份答题卡"}, {1, L"成功上传0份答题卡"}, {200, L"成功上传100份答题卡"}};
    RecordingController controller;
    OperationWindow window(&controller);
    StartScanning(window);
    for (const Case& c : cases) {
        // Clearing the calls on each pass makes CallsNamed see only this pass's ResetUpload, so
        // exactly one "nothing" reset is expected per result shown.
        controller.calls.clear();
        window->SwitchMainTab(COperationDlg::kPageResult);
        EXPECT_EQ(S_OK, window->ShowUploadResult(L"http://plan", c.images));
        EXPECT_EQ(c.text, window.Text(L"text_upload_finished"));
        EXPECT_TRUE(window.Visible(L"window_upload_success"));
        EXPECT_FALSE(window.Visible(L"window_upload_failed"));
        // The task has ended: nothing is given up.
        EXPECT_EQ(std::vector<std::wstring>{L"ResetUpload|nothing"}, controller.CallsNamed(L"ResetUpload"));
    }
    // Switching to the result page zeroed the upload counters and hid the connection panels.
    EXPECT_EQ(L"0", window.Text(L"text_upload_finished_count"));
    // IsVisible(FALSE) asks about the control's own flag, not whether its parents are shown. The
    // result tab hides the scanner tab anyway, so only the flag proves the panel was hidden.
    EXPECT_FALSE(window.Control(L"window_connecting_error")->IsVisible(FALSE));
    window.Screenshot(L"result");
}

TEST(ResultPage, GoOnUploadReturnsToZeroedCountersWhileTheFolderStaysWatched)
{
    RecordingController controller;
    OperationWindow window(&controller);
    StartScanning(window);
    window->SetReceivedCount(8);
    window->SetUploadCounters(8, 2);
    window->SwitchMainTab(COperationDlg::kPageResult);
    // An empty plan address is accepted here; the test only needs the result page to be reached
    // before the button is fired.
    window->ShowUploadResult(L"", 8);
    controller.calls.clear();

    // "继续上传" goes back to the scanning page with all three counters zeroed and the cancel button
    // shown. It resets the upload with "nothing" and never stops the monitor, so the same folder
    // keeps being watched.
    window.Fire(L"btn_go_on_upload", soui::EVT_CMD);
    EXPECT_EQ(COperationDlg::kPageScanner, window.Page(L"tab_main"));
    EXPECT_EQ(CScannerPanelManager::kPageScanning, window.Page(L"tab_scanner"));
    for (const wchar_t* counter : {L"text_sacnner_recv_count", L"text_upload_finished_count",
                                   L"text_upload_failed_count"})
        EXPECT_EQ(L"0", window.Text(counter)) << counter;
    EXPECT_TRUE(window.Visible(L"btn_scanner_monitor_cancel"));
    EXPECT_EQ(std::vector<std::wstring>{L"ResetUpload|nothing"}, controller.CallsNamed(L"ResetUpload"));
    EXPECT_FALSE(controller.Called(L"StopMonitor"));
}

TEST(ResultPage, ReturnToPlanPageStopsTheMonitorAndStartsAtTheExamChoice)
{
    RecordingController controller;
    OperationWindow window(&controller);
    StartScanning(window);
    window->SwitchMainTab(COperationDlg::kPageResult);
    controller.calls.clear();
    window.Fire(L"btn_return_plan_page", soui::EVT_CMD);
    // Both the order and the exact list are checked: the monitor is stopped before a new scan
    // starts, and no other controller call may slip in between.
    const std::vector<std::wstring> expected = {L"StopMonitor", L"StartScan"};
    EXPECT_EQ(expected, controller.calls);
    EXPECT_EQ(CScannerPanelManager::kPageChooseExam, window.Page(L"tab_scanner"));

    window->SwitchMainTab(COperationDlg::kPageResult);
    // The browser call is compared as one whole recorded string, so any change in verb, program,
    // address or show flag fails this check.
    window.Fire(L"btn_upload_finished", soui::EVT_CMD);
    const std::vector<std::wstring> results = {
        L"ShellExecute|open|iexplore.exe|http://www.test/plan/view.htm?id=7|5"};
    EXPECT_EQ(results, TestDialogs().CallsNamed(L"ShellExecute"));
}

TEST(ResultPage, ButtonsTurnWhiteUnderTheMouse)
{
    RecordingController controller;
    OperationWindow window(&controller);
    window->SwitchMainTab(COperationDlg::kPageResult);
    for (const wchar_t* name : {L"btn_go_on_upload", L"btn_upload_finished"}) {
        window.Fire(name, soui::EVT_MOUSE_HOVER);
        // The top byte of the colour is masked off, so only the RGB part is compared: white
        // (0xFFFFFF) while hovered, and 0x444444 again after the mouse leaves.
        EXPECT_EQ(0xFFFFFFu, window.Control(name)->GetTextColor() & 0xFFFFFFu) << name;
        window.Fire(name, soui::EVT_MOUSE_LEAVE);
        EXPECT_EQ(0x444444u, window.Control(name)->GetTextColor() & 0xFFFFFFu) << name;
    }
}

TEST(ScannerPages, TheUnusedPagesHaveTheirTextsAndButtons)
{
    RecordingController controller;
    OperationWindow window(&controller);
    const std::pair<int, const wchar_t*> pages[] = {{0, L"scanner_init"},
                                                   {1, L"scanner_init_failed"},
                                                   {3, L"scan_folder"},
                                                   {5, L"scanner_result"}};
    for (const auto& page : pages) {
        // Each listed page is rendered to its own screenshot, named by the suffix paired with its
        // index.
        window->ShowScannerPage(page.first);
        window.Screenshot(std::wstring(L"scanner_page_") + page.second);
    }
    // The texts are read after every page has been shown, so they stay set on pages that are no
    // longer the current tab.
    EXPECT_EQ(L"请选择正确的扫描仪开始扫描！", window.Text(L"text_scanner_init"));
    EXPECT_EQ(L"扫描仪初始化出错了！", window.Text(L"text_scanner_init_info"));
    EXPECT_EQ(L"完成扫描！本次共扫描0份答题卡。", window.Text(L"text_scanner_finished"));

    // The folder page: an empty folder is refused, a chosen one starts watching.
    window->ShowScannerPage(CScannerPanelManager::kPageChooseScanFolder);
    // With no folder chosen, "下一步" only shows the folder error; the monitor is not started.
    window.Fire(L"btn_choose_scanner_next_step", soui::EVT_CMD);
    EXPECT_TRUE(window.Visible(L"window_choose_scanner_dir_error"));
    EXPECT_FALSE(controller.Called(L"StartMonitorFolder"));
    // The chosen folder gets the scan subfolder appended. The same full path is then both watched
    // and saved as the scan directory.
    controller.pickedFolder = L"E:\\";
    window.Fire(L"btn_choose_scanner_dir", soui::EVT_CMD);
    EXPECT_FALSE(window.Visible(L"window_choose_scanner_dir_error"));
    EXPECT_EQ(L"E:\\Ombi阅卷扫描目录", window.Text(L"edit_sanner_result_dir"));
    window.Fire(L"btn_choose_scanner_next_step", soui::EVT_CMD);
    EXPECT_TRUE(controller.Called(L"StartMonitorFolder|E:\\Ombi阅卷扫描目录"));
    EXPECT_TRUE(controller.Called(L"SaveScanDirectory|E:\\Ombi阅卷扫描目录"));
    EXPECT_EQ(CScannerPanelManager::kPageScanning, window.Page(L"tab_scanner"));

    // Each of these four buttons is expected to lead to exactly one named controller call, checked
    // in the loop below.
    window.Fire(L"btn_scan_finished_begin_uplaod", soui::EVT_CMD);
    window.Fire(L"btn_scan_finished_cancel", soui::EVT_CMD);
    window.Fire(L"btn_upload_failed_begin_uplaod", soui::EVT_CMD);
    window.Fire(L"button_confirm_upload_end", soui::EVT_CMD);
    for (const wchar_t* call : {L"BeginUploadScanned", L"CancelScanResult", L"RetryAllUploads", L"EndScanNow"})
        EXPECT_TRUE(controller.Called(call)) << call;
    // The scanner's back button leaves for the home tab of the main window.
    window.Fire(L"btn_scanner_back", soui::EVT_CMD);
    EXPECT_EQ(COperationDlg::kPageHome, window.Page(L"tab_main"));
}
