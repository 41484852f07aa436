// The manual choice of pictures: the file dialog as the window fills it, and the sorting of a
// choice at the boundaries of the size and type rules, with the message box each case raises.
#include <gtest/gtest.h>

#include <functional>

#include <soui/SEvents.h>

#include "OperationTestSupport.h"
#include "TextEncoding.h"

namespace {

// These are records as the scripted message box logs them: text, caption and type 0 (MB_OK). The
// first is for a choice that breaks the type or size rules, the second for too many files.
const wchar_t kWrongFiles[] = L"MessageBox|您选择的文件类型或大小不符合，系统仅支持jpg（50kb～30mb）格式的图片|提醒|0";
const wchar_t kTooMany[] = L"MessageBox|我们最多支持1023个文件~(^_^)!|提醒|0";

void MakeFile(const std::wstring& path, long long size)
{
    // Sets the length with the end-of-file mark and writes no content.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER end;
    end.QuadPart = size;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

// "扫描答题卡", an exam and "下一步": the window asks for the exam's marking plan.
void ChooseExam(OperationWindow& window, int examId = 11)
{
    // Leaves the window with examId chosen, its plan requested and the scanning tip dismissed, the
    // state the upload rules check against.
    window.Fire(L"btn_link_scanner", soui::EVT_CMD);
    window->FillExamList(MakeExamArray({{examId, L"期中考试"}}));
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    window.Fire(L"btn_know_file_manage_tip", soui::EVT_CMD);
}

// A name the ANSI code page (936 here) cannot hold.
const wchar_t kOutsideAnsiName[] = L"k\u0151.jpg";

class ManualUploadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // One folder per process, so concurrent runs do not share files.
        folder_ = ProgramFolder() + L"pictures-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        for (const auto& file : files_)
            MakeFile(folder_ + L"\\" + file.first, file.second);
        // A folder with a picture's extension, which must be passed over like a missing file.
        CreateDirectoryW((folder_ + L"\\folder.jpg").c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const auto& file : files_)
            DeleteFileW((folder_ + L"\\" + file.first).c_str());
        RemoveDirectoryW((folder_ + L"\\folder.jpg").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }

    std::wstring folder_;
    // The sizes sit at the rule boundaries. 50,000 bytes is refused and 50,001 accepted.
    // 31,457,280 bytes (30 × 1,048,576) is the largest jpg accepted and 104,857,600 (100 ×
    // 1,048,576) the largest png, each refused one byte over. So a 50,000,000-byte png passes
    // where a jpg of that size does not.
    const std::vector<std::pair<std::wstring, long long>> files_ = {
        {L"small.JPG", 40000},         {L"floor.jpg", 50000},         {L"above_floor.jpg", 50001},
        {L"b.jpeg", 1000000},          {L"c.gif", 1000000},           {L"d.JPE", 1000000},
        {L"at_limit.jpg", 31457280},   {L"over_limit.jpg", 31457281}, {L"big.png", 50000000},
        {L"big.jpg", 50000000},        {L"png_limit.png", 104857600}, {L"png_over.png", 104857601},
        {L"no_extension", 1000000},    {L"dotted.name.jpg", 1000000}, {L"中文图片.jpg", 1000000},
        {kOutsideAnsiName, 1000000},
    };
};

}  // namespace

TEST_F(ManualUploadTest, TheFileDialogOffersTheImageTypes)
{
    RecordingController controller;
    OperationWindow window(&controller);
    // Called directly, without choosing an exam, to inspect the dialog structure the window
    // prepares.
    window->OnSelectPictures();
    const OPENFILENAMEW& dialog = TestDialogs().lastFileDialog;
    EXPECT_EQ(static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT),
              dialog.Flags);
    // The same four flags as one number: 0x80000 + 0x1000 + 0x800 + 0x200.
    EXPECT_EQ(0x81A00u, dialog.Flags);
    // The file buffer length in characters, 266,240, which bounds what the scripted dialog may
    // write.
    EXPECT_EQ(0x41000u, dialog.nMaxFile);
    EXPECT_EQ(1u, dialog.nFilterIndex);
    EXPECT_EQ(nullptr, dialog.lpstrTitle);
    EXPECT_EQ(nullptr, dialog.lpstrInitialDir);
    const wchar_t expected[] = L"All(*.*)\0*.*\0jpg(*.jpg)\0*.jpg\0jpeg(*.jpeg)\0*.jpeg\0jpe(*.jpe)\0*.jpe\0"
                               L"png(*.png)\0*.png\0";
    // Compared with an explicit length because the filter holds embedded NULs. The length includes
    // the literal's own terminator, so the closing double NUL is checked too.
    EXPECT_EQ(std::wstring(expected, sizeof(expected) / sizeof(wchar_t)),
              std::wstring(dialog.lpstrFilter, sizeof(expected) / sizeof(wchar_t)));
    // Cancelled: no message, nothing uploaded.
    EXPECT_TRUE(TestDialogs().CallsNamed(L"MessageBox").empty());
    EXPECT_FALSE(controller.Called(L"UploadManualFiles"));
}

TEST_F(ManualUploadTest, AChoiceIsUploadedOnlyWhenEveryFileFitsTheRules)
{
    struct Case {
        const char* what;
        std::vector<std::wstring> names;  // one: chosen alone; more: a multiple selection
        const wchar_t* message;           // null: none
        size_t uploaded;                  // files handed to the upload (0: no upload)
    };
    // Any refused file refuses the whole choice with one message, so a gif among jpegs uploads
    // nothing. Upper-case extensions pass. A missing file or a folder is skipped without a
    // message, and a choice left with nothing uploads nothing and raises no message.
    const Case cases[] = {
        {"40,000 bytes alone", {L"small.JPG"}, kWrongFiles, 0},
        {"a gif among jpegs", {L"b.jpeg", L"c.gif"}, kWrongFiles, 0},
        {"exactly 50,000 bytes", {L"floor.jpg"}, kWrongFiles, 0},
        {"50,001 bytes", {L"above_floor.jpg"}, nullptr, 1},
        {"a png of 50 MB", {L"big.png"}, nullptr, 1},
        {"a jpg of 50 MB", {L"big.jpg"}, kWrongFiles, 0},
        {"a jpg at its limit, alone", {L"at_limit.jpg"}, nullptr, 1},
        {"a jpg at its limit, among others", {L"at_limit.jpg", L"b.jpeg"}, nullptr, 2},
        {"a jpg one byte over", {L"over_limit.jpg", L"b.jpeg"}, kWrongFiles, 0},
        {"a png at its limit", {L"png_limit.png"}, nullptr, 1},
        {"a png one byte over", {L"png_over.png"}, kWrongFiles, 0},
        {"upper-case extensions", {L"d.JPE", L"b.jpeg"}, nullptr, 2},
        {"no extension", {L"no_extension"}, kWrongFiles, 0},
        {"dots in the name", {L"dotted.name.jpg", L"中文图片.jpg"}, nullptr, 2},
        {"a missing file and a folder are passed over", {L"missing.jpg", L"folder.jpg", L"b.jpeg"}, nullptr, 1},
        {"nothing but a missing file", {L"missing.jpg", L"folder.jpg"}, nullptr, 0},
        // The upload reads ANSI paths: such a name would fail there every time.
        {"a name outside the ANSI code page", {kOutsideAnsiName}, kWrongFiles, 0},
        {"a name outside the ANSI code page among others", {L"b.jpeg", kOutsideAnsiName}, kWrongFiles, 0},
    };
    // The name must really be lost in the ANSI conversion for its refusal to be tested by the last
    // two cases.
    ASSERT_NE(std::wstring(kOutsideAnsiName), AnsiToWide(WideToAnsi(kOutsideAnsiName)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingController controller;
        OperationWindow window(&controller);
        ChooseExam(window);
        // A single pick is one full path. A multiple pick is the folder followed by bare names,
        // the layout the dialog writes for several files.
        if (c.names.size() == 1) {
            TestDialogs().chosenFiles = {Path(c.names[0])};
        } else {
            TestDialogs().chosenFiles = {folder_};
            TestDialogs().chosenFiles.insert(TestDialogs().chosenFiles.end(), c.names.begin(), c.names.end());
        }
        window.Fire(L"btn_uploading_manual", soui::EVT_CMD);
        const std::vector<std::wstring> boxes = TestDialogs().CallsNamed(L"MessageBox");
        if (c.message) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(c.message, boxes[0]);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(c.uploaded, controller.uploadedFiles.size());
        // The upload is called only when at least one file was accepted.
        EXPECT_EQ(c.uploaded != 0, controller.Called(L"UploadManualFiles"));
    }
}

TEST_F(ManualUploadTest, TheUploadTakesAtMost1023FilesInTheAnsiCodePage)
{
    for (const size_t count : {size_t(1023), size_t(1024)}) {
        SCOPED_TRACE(count);
        RecordingController controller;
        OperationWindow window(&controller);
        ChooseExam(window);
        TestDialogs().chosenFiles = {folder_};
        // The names alternate, starting with the ideographic one at index 0, so the first two
        // uploaded paths show both conversions.
        for (size_t i = 0; i < count; ++i)
            TestDialogs().chosenFiles.push_back(i % 2 ? L"b.jpeg" : L"中文图片.jpg");
        window->OnSelectPictures();
        if (count == 1023) {
            EXPECT_TRUE(TestDialogs().CallsNamed(L"MessageBox").empty());
            ASSERT_EQ(1023u, controller.uploadedFiles.size());
            // Uploaded paths are handed over in the thread's ANSI code page.
            EXPECT_EQ(WideToAnsi(Path(L"中文图片.jpg"), CP_THREAD_ACP), controller.uploadedFiles[0]);
            EXPECT_EQ(WideToAnsi(Path(L"b.jpeg"), CP_THREAD_ACP), controller.uploadedFiles[1]);
        } else {
            const std::vector<std::wstring> boxes = {kTooMany};
            EXPECT_EQ(boxes, TestDialogs().CallsNamed(L"MessageBox"));
            EXPECT_TRUE(controller.uploadedFiles.empty());
            // The count limit comes after sorting: all 1024 files were accepted, yet none was
            // uploaded.
            EXPECT_EQ(1024u, window->GetImageFileChoice().accepted.size());
        }
    }
}

TEST_F(ManualUploadTest, PicturesGoOnlyIntoThePlanOfTheExamShown)
{
    struct Case {
        const char* what;
        std::function<void(OperationWindow&, RecordingController&)> before;
        // When false, the choose-exam tip and the cover appear instead of an upload.
        bool uploaded;  // otherwise the teacher is asked to choose the exam first
    };
    const Case cases[] = {
        {"no exam chosen since the sign-in", [](OperationWindow&, RecordingController&) {}, false},
        {"the plan of the exam shown", [](OperationWindow& w, RecordingController&) { ChooseExam(w); }, true},
        {"the plan asked for but not there (unanswered or refused)",
         [](OperationWindow& w, RecordingController& c) {
             ChooseExam(w);
             // The controller then has no plan for the requested exam.
             c.hasPlan = false;
         },
         false},
        {"another exam shown since the plan was asked for",
         [](OperationWindow& w, RecordingController&) {
             ChooseExam(w);
             // Showing another exam's list after the request makes the earlier plan no longer
             // match.
             w->FillExamList(MakeExamArray({{12, L"期中考试英语"}}));
         },
         false},
        {"the same exam shown again after another",
         [](OperationWindow& w, RecordingController&) {
             ChooseExam(w);
             w->FillExamList(MakeExamArray({{12, L"期中考试英语"}}));
             // Coming back to exam 11 makes the plan match again.
             w->FillExamList(MakeExamArray({{11, L"期中考试"}}));
         },
         true},
        {"the other check mode shown since",
         [](OperationWindow& w, RecordingController&) {
             ChooseExam(w);
             // Switching the check mode after the request also leaves the upload without a
             // matching plan.
             w.Fire(L"imgbtn_check_computer", soui::EVT_CMD);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingController controller;
        OperationWindow window(&controller);
        c.before(window, controller);
        // Each case starts the manual upload from the home page.
        window->SwitchMainTab(COperationDlg::kPageHome);
        // Clears the shared log and the answers left by earlier cases, so only this upload's
        // message boxes are counted.
        TestDialogs().Reset();
        TestDialogs().chosenFiles = {Path(L"b.jpeg")};
        window.Fire(L"btn_uploading_manual", soui::EVT_CMD);
        EXPECT_TRUE(TestDialogs().CallsNamed(L"MessageBox").empty());
        EXPECT_EQ(c.uploaded ? 1u : 0u, controller.uploadedFiles.size());
        EXPECT_EQ(!c.uploaded, window.Visible(L"wnd_choose_mission_tip"));
        EXPECT_EQ(!c.uploaded, window.Visible(L"wnd_cover_ban_operation"));
        if (!c.uploaded) {
            window.Screenshot(L"manual_upload_without_exam");
            window.Fire(L"btn_ok_choose_mission_tip", soui::EVT_CMD);
            EXPECT_FALSE(window.Visible(L"wnd_choose_mission_tip"));
        }
        // The check mode is read without a window through GetCheckMode and outlasts this one, so
        // manual mode is put back for the next case.
        window.Fire(L"imgbtn_check_manual", soui::EVT_CMD);
    }
}

TEST(ImageImportLink, ThePickedFolderGoesToTheImportUnlessItIsTheWatchedOne)
{
    struct Case {
        const char* what;
        std::wstring picked;  // empty: the picker was cancelled
        bool imported;
    };
    // The second case differs from the watched folder only in letter case and is still refused.
    const Case cases[] = {
        {"cancelled", L"", false},
        {"the watched folder, in other letter case", L"c:\\SCAN\\Ombi阅卷扫描目录", false},
        {"another folder", L"D:\\photos.2026", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingController controller;
        // Set before the window is made; the controller answers the folder picker with it.
        controller.pickedFolder = c.picked;
        OperationWindow window(&controller);
        window.Fire(L"link_import_image_files", soui::EVT_CMD);
        EXPECT_TRUE(controller.Called(L"BrowseForFolder"));
        // The import record carries the picked path as it was given.
        EXPECT_EQ(c.imported, controller.Called(L"ImportImageFolder|" + c.picked));
        EXPECT_EQ(c.imported, controller.Called(L"ImportImageFolder"));
    }
}

TEST(ManualUploadResult, AFailedManualUploadShowsTheFailurePageWhoseButtonsRetryOrCancel)
{
    RecordingController controller;
    OperationWindow window(&controller);
    ASSERT_EQ(S_OK, window->ShowUploadFailedResult());
    EXPECT_EQ(COperationDlg::kPageResult, window.Page(L"tab_main"));
    EXPECT_TRUE(window.Visible(L"window_upload_failed"));
    EXPECT_FALSE(window.Visible(L"window_upload_success"));

    // The failure page's retry button asks the controller to retry every upload.
    window.Fire(L"btn_upload_failed_begin_uplaod", soui::EVT_CMD);
    EXPECT_TRUE(controller.Called(L"RetryAllUploads"));
    // A later success replaces the failure panel with the count.
    ASSERT_EQ(S_OK, window->ShowUploadResult(L"", 7));
    EXPECT_FALSE(window.Visible(L"window_upload_failed"));
    EXPECT_EQ(L"成功上传3份答题卡", window.Text(L"text_upload_finished"));

    // The result page's own reset gives nothing up; the failure page's cancel gives up the
    // pictures.
    EXPECT_EQ(std::vector<std::wstring>{L"ResetUpload|nothing"}, controller.CallsNamed(L"ResetUpload"));
    // Cleared so only the cancel's reset is counted.
    controller.calls.clear();
    window->ShowUploadFailedResult();
    window.Fire(L"btn_upload_failed_cancel", soui::EVT_CMD);
    // The failure page's cancel resets with 'manual' and returns to the home page.
    EXPECT_EQ(std::vector<std::wstring>{L"ResetUpload|manual"}, controller.CallsNamed(L"ResetUpload"));
    EXPECT_EQ(COperationDlg::kPageHome, window.Page(L"tab_main"));
}
