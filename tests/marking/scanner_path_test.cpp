// The upload tasks that the scanner path and the client library's batch notifications reach, run
// by the controller's upload controller against the fake client library.
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "OperationDlg/OperationDlg.h"
#include "SystemDialogs/SystemDialogs.h"

namespace {

// Records every message box and shows none.
class RecordingDialogs : public ISystemDialogs {
public:
    // Each entry is the box's text, caption and type joined by "|", in the order the boxes were
    // asked for.
    std::vector<std::wstring> boxes;

    BOOL ShowOpenFileDialog(OPENFILENAMEW*) override { return FALSE; }
    bool BrowseForFolder(HWND, const std::wstring&, UINT, std::wstring*) override { return false; }
    int ShowMessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        boxes.push_back(text + L"|" + caption + L"|" + std::to_wstring(type));
        // Answers IDOK at once, so code that waits on the box goes on as if the user confirmed it.
        return IDOK;
    }
    INT_PTR ShellExecuteFile(HWND, const std::wstring&, const std::wstring&, const std::wstring&, int) override
    {
        return 0;
    }
    bool StartProcess(const std::wstring&, DWORD, WORD) override { return false; }
};

// Counts the fake client library's recorded calls whose name equals the given one exactly.
size_t CallsNamed(const char* name)
{
    size_t count = 0;
    for (const RecordedCall& call : FakeClientControl::Get().Calls())
        count += call.name == name ? 1 : 0;
    return count;
}

}  // namespace

TEST(ScannerPathTasks, BeginUploadWithoutImagesShowsTheMessageAndConnectsNothing)
{
    CUIImp* controller = StartController().controller;
    CUploadController& upload = controller->GetUploadController();
    // Lets the work that startup posted to the UI loop run before the test resets the upload.
    PumpUI(50);
    upload.ResetUpload();
    // The message box goes over the operation window, which this process has not made.
    COperationDlg window(controller, &upload);
    upload.SetView(&window);
    RecordingDialogs dialogs;
    ISystemDialogs* previous = SetSystemDialogs(&dialogs);
    // Clearing the record here means only calls made by BeginUploadScanned and its follow-up work
    // are counted.
    FakeClientControl::Get().ClearCalls();

    ASSERT_EQ(S_OK, upload.BeginUploadScanned());
    PumpUI(300);
    // The earlier dialogs are put back before the checks, so a failed EXPECT does not leave the
    // recorder in place for later tests.
    SetSystemDialogs(previous);
    upload.SetView(nullptr);
    // Exactly one box is expected, and its type is 0 (MB_OK).
    EXPECT_EQ(std::vector<std::wstring>{L"答题卡图片为空，不能上传|提示|0"}, dialogs.boxes);
    EXPECT_EQ(0u, CallsNamed("ConnectServer"));
}

TEST(ScannerPathTasks, TheBatchNotificationsReachTheirHandlersOnTheUIThread)
{
    CUploadController& upload = StartController().controller->GetUploadController();
    PumpUI(50);
    upload.ResetUpload();
    // This is the callback interface the controller registered with the fake library; calling it
    // stands in for the library's notifications.
    IThinOmbiClientExt* sink = FakeClientControl::Get().Sink();
    ASSERT_NE(nullptr, sink);

    struct Case {
        const char* what;
        std::function<void()> fire;
        const wchar_t* line;  // the handler's line, on the UI thread
    };
    CComBSTR taskId(L"task-batch");
    const Case cases[] = {
        {"connection lost", [&] { sink->on_server_connect(1); }, L"连接服务器失败，显示错误面板"},
        {"task refused", [&] { sink->OnUploadStart(1, taskId, nullptr); },
         L"_UIThread_OnUploadStart失败，可能是网络连接问题"},
        {"task started without images", [&] { sink->OnUploadStart(0, taskId, nullptr); },
         L"严重错误，点击了开始上传，但上传内容为空"},
        {"files refused", [&] { sink->OnUploadFiles(5, nullptr); }, L"_UIThread_OnUploadFiles 上传文件失败，显示错误面板"},
    };
    // The log is cleared for each case, so every handler must write its line exactly once. The
    // test thread is the one pumping the UI loop, so the line must carry this thread's id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLog::Get().Clear();
        c.fire();
        PumpUI(300);
        const std::vector<std::wstring> lines = TestLog::Get().LinesContaining(c.line);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(GetCurrentThreadId(), TestLog::ThreadOf(lines[0]));
    }
    // A refused task and refused files close the connections.
    FakeClientControl::Get().ClearCalls();
    // A separate firing with the call record cleared shows that the refused files end in exactly
    // one DisconnectServer.
    sink->OnUploadFiles(5, nullptr);
    PumpUI(300);
    EXPECT_EQ(1u, CallsNamed("DisconnectServer"));
}

TEST(ScannerPathTasks, EachResetClearsTheControllersFlags)
{
    CUploadController* controller = &StartController().controller->GetUploadController();
    PumpUI(50);
    struct Row {
        const char* reset;
        std::function<HRESULT()> run;
        bool manualAfter;    // RetryAllUploads keeps the chosen files for their retry
        bool scanningAfter;  // the scan result's cancel leaves the scanner's own flag alone
    };
    const Row rows[] = {
        {"ResetUpload", [&] { return controller->ResetUpload(); }, false, false},
        {"RetryAllUploads", [&] { return controller->RetryAllUploads(); }, true, false},
        {"_UIThread_OnScanCancel", [&] { return controller->_UIThread_OnScanCancel(); }, false, false},
        {"CancelScanResult", [&] { return controller->CancelScanResult(); }, false, true},
    };
    // The pictures chosen by hand go into a marking plan.
    controller->SetPlan(L"plan-resets", L"http://127.0.0.1/plan/plan-resets");
    // Each row starts from the same state: a manual upload of two paths that need not exist, with
    // the scanning and user-cancelled flags set.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reset);
        controller->ResetUpload();
        // This returns S_OK only because SetPlan above gave the pictures a plan.
        ASSERT_EQ(S_OK, controller->UploadManualFiles({"C:\\no such folder\\1.jpg", "C:\\no such folder\\2.jpg"}));
        controller->SetScannerScanning(true);
        controller->GetUploadRoad().SetUserCancelled(true);
        ASSERT_TRUE(controller->IsManualUpload());

        row.run();
        // Every reset clears the user-cancelled flag and the batch cursor. Only RetryAllUploads
        // keeps the two manual files, and only CancelScanResult keeps the scanning flag.
        EXPECT_EQ(row.scanningAfter, controller->IsScannerScanning());
        EXPECT_FALSE(controller->GetUploadRoad().UserCancelled());
        EXPECT_EQ(0, controller->GetBatchCursor());
        EXPECT_EQ(row.manualAfter, controller->IsManualUpload());
        EXPECT_EQ(row.manualAfter ? 2u : 0u, controller->GetManualFiles().size());
        // Lets the work each reset posted finish before the next row sets the flags again.
        PumpUI(300);
    }
    controller->ResetUpload();
    PumpUI(300);
}
