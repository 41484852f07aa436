// The exam page: check mode, the exam drop-down, the scan folder and "下一步".
#include <gtest/gtest.h>

#include <soui/SEvents.h>
#include <soui/STileView.h>

#include "Exam/CheckMode.h"
#include "OperationTestSupport.h"

namespace {

// Three exams with ids 11 to 13. The first title is the one the page preselects.
const std::vector<TestExam> kExams = {
    {11, L"2026学年第一学期期中考试（高一数学）"}, {12, L"期中考试英语"}, {13, L"月考物理"}};

soui::STileView* ExamList(const OperationWindow& window)
{
    // Cast without a check, so the named control must be a tile view.
    return static_cast<soui::STileView*>(window.Control(L"lv_dropBox_examlist"));
}

// The home page's "扫描答题卡", then an exam list.
void OpenExamPage(OperationWindow& window, const std::vector<TestExam>& exams = kExams)
{
    // Firing the scan button opens the exam page. The list is then fed in as the answer to its
    // request.
    window.Fire(L"btn_link_scanner", soui::EVT_CMD);
    ASSERT_EQ(S_OK, window->FillExamList(MakeExamArray(exams)));
}

}  // namespace

TEST(ExamPage, ScanButtonShowsTheExamPageWithTheMonitorsFolder)
{
    RecordingController controller;
    OperationWindow window(&controller);
    window.Fire(L"btn_link_scanner", soui::EVT_CMD);
    // The scan button asks the controller to start scanning and shows the controller's scan
    // directory as the folder.
    EXPECT_TRUE(controller.Called(L"StartScan"));
    EXPECT_EQ(COperationDlg::kPageScanner, window.Page(L"tab_main"));
    EXPECT_EQ(CScannerPanelManager::kPageChooseExam, window.Page(L"tab_scanner"));
    EXPECT_EQ(controller.scanDirectory, window.Text(L"link_scanner_create_mission"));
    window.Fire(L"btn_choose_mission_cancel", soui::EVT_CMD);
    EXPECT_EQ(COperationDlg::kPageHome, window.Page(L"tab_main"));
}

TEST(ExamPage, AnExamListFillsTheDropDownAndPreselectsItsFirstExam)
{
    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window);
    // A filled list preselects its first exam: its title goes into the text box and the chosen
    // index is 0.
    EXPECT_EQ(kExams[0].title, window.Text(L"edit_task_name"));
    EXPECT_EQ(0, window->GetChosenExamIndex());
    EXPECT_EQ(3, ExamList(window)->GetItemCount());
    window.Screenshot(L"exam_page");

    // The teacher picks the third exam in the open drop-down.
    window.Fire(L"btn_drop_down", soui::EVT_CMD);
    ASSERT_TRUE(window.Visible(L"drop_down_box"));
    // Lays out the newly shown box so its rectangle is current before it is measured.
    window->GetRoot()->UpdateLayout();
    const RECT root = window->GetRoot()->GetClientRect();
    const RECT box = window.Control(L"drop_down_box")->GetWindowRect();
    EXPECT_EQ(237, box.left - root.left);
    EXPECT_EQ(263, box.top - root.top);
    // It opens right under the exam's text box.
    EXPECT_EQ(box.top, window.Control(L"edit_task_name")->GetWindowRect().bottom);
    window.Screenshot(L"exam_page_drop_down");
    // Clicking the third item's panel chooses index 2, copies its title and closes the box.
    window.ClickAt(ExamList(window)->GetItemPanel(2)->GetWindowRect());
    EXPECT_EQ(2, window->GetChosenExamIndex());
    EXPECT_EQ(kExams[2].title, window.Text(L"edit_task_name"));
    EXPECT_FALSE(window.Visible(L"drop_down_box"));

    // A later list replaces the choice with its own first exam; an empty one leaves none.
    window->FillExamList(MakeExamArray({{21, L"期末考试"}}));
    EXPECT_EQ(L"期末考试", window.Text(L"edit_task_name"));
    EXPECT_EQ(0, window->GetChosenExamIndex());
    window->FillExamList(MakeExamArray({}));
    EXPECT_EQ(L"", window.Text(L"edit_task_name"));
    EXPECT_EQ(E_INVALIDARG, window->FillExamList(nullptr));
}

TEST(ExamPage, CheckModeButtonsSwapSkinsAndRequestTheModesExams)
{
    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window);
    // Cleared so only the mode buttons' requests are compared.
    controller.calls.clear();

    window.Fire(L"imgbtn_check_computer", soui::EVT_CMD);
    EXPECT_EQ(kCheckModeComputer, GetCheckMode());
    EXPECT_EQ(L"skin_check_manual", window.Control(L"imgbtn_check_manual")->GetSkinName());
    EXPECT_EQ(L"skin_check_computer_clicked", window.Control(L"imgbtn_check_computer")->GetSkinName());
    // Clicking the mode that is already chosen still sends a request, which is why the expected
    // log holds two identical computer-mode records.
    window.Fire(L"imgbtn_check_computer", soui::EVT_CMD);
    window.Fire(L"imgbtn_check_manual", soui::EVT_CMD);
    EXPECT_EQ(kCheckModeManual, GetCheckMode());
    EXPECT_EQ(L"skin_check_manual_clicked", window.Control(L"imgbtn_check_manual")->GetSkinName());
    EXPECT_EQ(L"skin_check_computer", window.Control(L"imgbtn_check_computer")->GetSkinName());
    // Each request ends with the mode: 1 after the computer button, 0 after the manual one. The
    // middle field stays 3.
    const std::vector<std::wstring> expected = {L"RequestExamList|3|1", L"RequestExamList|3|1",
                                                L"RequestExamList|3|0"};
    EXPECT_EQ(expected, controller.CallsNamed(L"RequestExamList"));
}

TEST(ExamPage, NextStepCreatesThePlanAndStartsWatchingTheFolder)
{
    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window);
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);

    const std::wstring folder = controller.scanDirectory;
    // The order matters: the plan is requested with the title, 3 and exam id 11, then the folder
    // is watched, then it is saved.
    const std::vector<std::wstring> expected = {
        L"RequestCreatePlan|" + kExams[0].title + L"|3|11", L"StartMonitorFolder|" + folder,
        L"SaveScanDirectory|" + folder};
    // Only these three kinds of record are kept, so other calls in between do not upset the order
    // check.
    std::vector<std::wstring> road;
    for (const std::wstring& call : controller.calls)
        if (call.find(L"RequestCreatePlan") == 0 || call.find(L"StartMonitorFolder") == 0 ||
            call.find(L"SaveScanDirectory") == 0)
            road.push_back(call);
    EXPECT_EQ(expected, road);
    // Starting the watch also shows the file-manage tip over the scanning page, and its button
    // hides it.
    EXPECT_TRUE(window.Visible(L"wnd_file_manage_tip"));
    EXPECT_EQ(CScannerPanelManager::kPageScanning, window.Page(L"tab_scanner"));
    window.Screenshot(L"scanning_with_scanner_tip");
    window.Fire(L"btn_know_file_manage_tip", soui::EVT_CMD);
    EXPECT_FALSE(window.Visible(L"wnd_file_manage_tip"));
}

TEST(ExamPage, WithoutAnExamNextStepAsksForOneAndCreatesNothing)
{
    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window, {});
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    // With no exam, the choose-exam tip and the cover window both show.
    EXPECT_TRUE(window.Visible(L"wnd_choose_mission_tip"));
    EXPECT_TRUE(window.Visible(L"wnd_cover_ban_operation"));
    EXPECT_FALSE(controller.Called(L"RequestCreatePlan"));
    EXPECT_FALSE(controller.Called(L"StartMonitorFolder"));
    window.Screenshot(L"exam_page_choose_exam_tip");
    window.Fire(L"btn_ok_choose_mission_tip", soui::EVT_CMD);
    EXPECT_FALSE(window.Visible(L"wnd_choose_mission_tip"));
    EXPECT_FALSE(window.Visible(L"wnd_cover_ban_operation"));
}

TEST(ExamPage, NoPlanIsCreatedForAScanThatCannotStart)
{
    // An exam whose id could not be read, and an empty scan folder.
    RecordingController controller;
    OperationWindow window(&controller);
    // An id of 0 is treated like no exam: the same tip appears and nothing is requested.
    OpenExamPage(window, {{0, L"无编号考试"}});
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    EXPECT_FALSE(controller.Called(L"RequestCreatePlan"));
    EXPECT_FALSE(controller.Called(L"StartMonitorFolder"));
    EXPECT_TRUE(window.Visible(L"wnd_choose_mission_tip"));
    window.Fire(L"btn_ok_choose_mission_tip", soui::EVT_CMD);

    window->FillExamList(MakeExamArray(kExams));
    // A folder made only of spaces counts as empty, so the page stays on the exam choice.
    window.Control(L"link_scanner_create_mission")->SetWindowText(L"   ");
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    EXPECT_FALSE(controller.Called(L"RequestCreatePlan"));
    EXPECT_FALSE(controller.Called(L"StartMonitorFolder"));
    EXPECT_EQ(CScannerPanelManager::kPageChooseExam, window.Page(L"tab_scanner"));
}

TEST(ExamPage, NextStepWhileTheListHasTheFocusOnlyClosesTheDropDown)
{
    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window);
    window.Fire(L"btn_drop_down", soui::EVT_CMD);
    // Opening the drop-down gives the list the focus.
    ASSERT_TRUE(ExamList(window)->IsFocused());
    // While the list holds the focus, next step only closes the box. Once the focus is gone, the
    // same click creates the plan.
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    EXPECT_FALSE(window.Visible(L"drop_down_box"));
    EXPECT_FALSE(controller.Called(L"RequestCreatePlan"));

    ExamList(window)->KillFocus();
    window.Fire(L"btn_choose_mission_ok", soui::EVT_CMD);
    EXPECT_TRUE(controller.Called(L"RequestCreatePlan"));
}

TEST(ExamPage, TheScanFolderPickGetsTheScanFolderName)
{
    struct Case {
        const wchar_t* picked;
        const wchar_t* shown;
    };
    // The scan folder name is added unless the picked path already ends with it. A prefix such as
    // old- still counts as ending with it, a drive root gets the name without a doubled backslash,
    // and a sub-folder below it gets the name again.
    const Case cases[] = {
        {L"D:\\scans", L"D:\\scans\\Ombi阅卷扫描目录"},
        {L"D:\\", L"D:\\Ombi阅卷扫描目录"},
        {L"C:\\", L"C:\\Ombi阅卷扫描目录"},
        {L"D:\\Ombi阅卷扫描目录", L"D:\\Ombi阅卷扫描目录"},
        {L"D:\\old-Ombi阅卷扫描目录", L"D:\\old-Ombi阅卷扫描目录"},
        {L"D:\\Ombi阅卷扫描目录\\sub", L"D:\\Ombi阅卷扫描目录\\sub\\Ombi阅卷扫描目录"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, COperationDlg::AppendScanFolderName(c.picked)) << c.picked;

    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window);
    // The controller answers the folder picker with pickedFolder. An empty value is a cancel and
    // leaves the folder as it was.
    controller.pickedFolder = L"D:\\scans";
    window.Fire(L"browse_dir", soui::EVT_CMD);
    EXPECT_EQ(L"D:\\scans\\Ombi阅卷扫描目录", window.Text(L"link_scanner_create_mission"));
    EXPECT_EQ(L"D:\\scans\\Ombi阅卷扫描目录", window->GetChosenScanFolder());

    // Cancelled: nothing changes.
    controller.pickedFolder.clear();
    window.Fire(L"browse_dir", soui::EVT_CMD);
    EXPECT_EQ(L"D:\\scans\\Ombi阅卷扫描目录", window.Text(L"link_scanner_create_mission"));
}

TEST(ExamPage, LongTitlesShowTheirWholeTextInTheNameTip)
{
    // The correction is -30 at 0 and 10 double-byte characters, then 20 less at each of 15, 30, 40
    // and 41.
    EXPECT_EQ(-30, CExamListAdapter::TipWidthCorrection(0));
    EXPECT_EQ(-30, CExamListAdapter::TipWidthCorrection(10));
    EXPECT_EQ(-50, CExamListAdapter::TipWidthCorrection(15));
    EXPECT_EQ(-70, CExamListAdapter::TipWidthCorrection(30));
    EXPECT_EQ(-90, CExamListAdapter::TipWidthCorrection(40));
    EXPECT_EQ(-110, CExamListAdapter::TipWidthCorrection(41));
    // Each ideograph counts once; ASCII letters count not at all.
    EXPECT_EQ(15, CExamListAdapter::CountDoubleByteChars(L"一二三四五六七八九十一二三四五"));
    EXPECT_EQ(0, CExamListAdapter::CountDoubleByteChars(L"Midterm"));

    RecordingController controller;
    OperationWindow window(&controller);
    OpenExamPage(window, {{11, L"一二三四五六七八九十一二三四五"}, {12, L"short"}});
    int width = 0;
    // Replaces the adapter's text measuring with one that returns width, so the test decides how
    // wide the title measures.
    window->GetExamListAdapter()->SetTextMeasure([&width](const std::wstring&) { return width; });
    window.Fire(L"btn_drop_down", soui::EVT_CMD);
    window->GetRoot()->UpdateLayout();
    soui::SWindow* item = ExamList(window)->GetItemPanel(0);
    // A hover event on the first item, the long title, reused for both widths.
    soui::EventItemPanel hover(ExamList(window), soui::EVT_ITEMPANEL_HOVER, item, 0);

    width = 350;
    window->GetExamListAdapter()->OnItemHover(&hover);
    // Measured at 350, the title raises no tip.
    EXPECT_FALSE(controller.Called(L"ShowExamItemTip"));

    width = 400;
    window->GetExamListAdapter()->OnItemHover(&hover);
    ASSERT_EQ(1u, controller.CallsNamed(L"ShowExamItemTip").size());
    const std::wstring call = controller.CallsNamed(L"ShowExamItemTip")[0];
    // The controller's record ends with the tip's width, 350, for a title measured at 400 that has
    // 15 double-byte characters.
    EXPECT_EQ(L"|350", call.substr(call.rfind(L'|')));
    soui::SHostWnd* tips = window->GetNameTipWindow();
    // The tip's root is visible, holds the whole title, and the window is sized 350 by 23.
    EXPECT_TRUE(tips->GetRoot()->IsVisible(FALSE));
    EXPECT_EQ(L"一二三四五六七八九十一二三四五", tips->FindChildByName(L"name_tips")->GetWindowText());
    RECT tipRect;
    GetWindowRect(tips->m_hWnd, &tipRect);
    EXPECT_EQ(350, tipRect.right - tipRect.left);
    EXPECT_EQ(23, tipRect.bottom - tipRect.top);

    soui::EventItemPanel leave(ExamList(window), soui::EVT_ITEMPANEL_LEAVE, item, 0);
    window->GetExamListAdapter()->OnItemLeave(&leave);
    EXPECT_FALSE(tips->GetRoot()->IsVisible(FALSE));
}

TEST(ExamPage, PlanNamesTakeIdeographsLettersDigitsAndUnderscores)
{
    // 0 accepts and 1 rejects. Ideographs, letters, digits, underscores and the empty name pass; a
    // space, a hyphen and full-width brackets fail.
    const std::pair<const wchar_t*, int> cases[] = {{L"期中考试_2026", 0}, {L"Midterm2", 0}, {L"", 0},
                                                    {L"期中 考试", 1},     {L"期中-考试", 1}, {L"（一）", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, COperationDlg::CheckPlanName(c.first)) << c.first;
}

TEST(ExamPage, ThePlanTipShowsNameAndTimeWhereItIsPut)
{
    RecordingController controller;
    OperationWindow window(&controller);
    // The last two arguments are 'x,y' position texts, negative values included. Only the shown
    // text and the visibility are checked.
    ASSERT_EQ(S_OK, window->ShowPlanHoverTip(L"期中考试", L"2026-12-14 09:30:00", L"33,-100", L"10,-104"));
    EXPECT_TRUE(window.Visible(L"wnd_mission_mouse_tip"));
    EXPECT_EQ(L"期中考试 [2026-12-14 09:30:00]", window.Text(L"text_mission_info_tip"));
    EXPECT_EQ(S_OK, window->HidePlanHoverTip());
    EXPECT_FALSE(window.Visible(L"wnd_mission_mouse_tip"));
}
