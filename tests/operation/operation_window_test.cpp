// The frame, the header, the home page and the notification icon.
#include <gtest/gtest.h>

#include <soui/SEvents.h>

#include "OperationTestSupport.h"

TEST(OperationWindow, StartsOnTheHomePageWithTheUserAndRequestsManualExams)
{
    RecordingController controller;
    OperationWindow window(&controller);

    // Constructing the window alone must put it on the home tab and fill the header from the
    // controller: the user name, and the avatar's url attribute from the controller's photo path.
    EXPECT_EQ(COperationDlg::kPageHome, window.Page(L"tab_main"));
    EXPECT_EQ(L"1.8.8", window.Text(L"text_version_in"));
    EXPECT_EQ(L"王老师", window.Text(L"text_user_name"));
    EXPECT_EQ(L"http://127.0.0.1:9/photo/teacher.png", window.Control(L"img_head")->GetAttribute(L"url"));
    EXPECT_TRUE(window.Visible(L"btn_link_scanner"));
    EXPECT_TRUE(window.Visible(L"btn_print_qrcode"));
    EXPECT_EQ(L"扫描答题卡", window.Text(L"text_link_scanner"));
    EXPECT_EQ(L"打印二维码", window.Text(L"text_print_qrcode"));
    // ASSERT rather than EXPECT, so that the [0] on the next line is never applied to an empty
    // vector.
    ASSERT_EQ(1u, controller.CallsNamed(L"RequestExamList").size());
    EXPECT_EQ(L"RequestExamList|3|0", controller.CallsNamed(L"RequestExamList")[0]);
    // The empty backup folder is measured, and no reminder follows.
    EXPECT_TRUE(window.WaitForSizeCheck());
    EXPECT_FALSE(window->GetCleanFolderDlg()->IsWindow());
    // The name-tip window exists, empty and transparent.
    ASSERT_NE(nullptr, window->GetNameTipWindow());
    EXPECT_TRUE(window->GetNameTipWindow()->IsWindow());
    // IsVisible(FALSE) reads only the root's own visibility flag and not its parents' flags, so
    // the tip window counts as existing but not shown.
    EXPECT_FALSE(window->GetNameTipWindow()->GetRoot()->IsVisible(FALSE));
    window.Screenshot(L"home");
}

TEST(OperationWindow, AnEmptyPhotoPathLeavesTheAvatarAlone)
{
    RecordingController controller;
    // The path is cleared before the window is built, because the window is set up from the
    // controller during construction; with an empty path the url attribute stays empty.
    controller.photoPath.clear();
    OperationWindow window(&controller);
    EXPECT_EQ(L"", window.Control(L"img_head")->GetAttribute(L"url"));
}

TEST(OperationWindow, TheOptionalUploadAndImportControlsFollowTheSettings)
{
    // Each case gives whether the settings exist, whether both keys carry a value, the value, and
    // the expected visibility of the upload and import controls.
    struct Case {
        bool settingsExist;
        bool hasValue;
        LONG value;
        bool uploadShown;
        bool importShown;
    };
    // Only a stored value of 1 shows the controls. Missing settings, a missing key, 0 and 2 all
    // keep them hidden, so 2 shows that the check is not just "non-zero".
    const Case cases[] = {
        {false, false, 0, false, false}, {true, false, 0, false, false}, {true, true, 0, false, false},
        {true, true, 2, false, false},   {true, true, 1, true, true},
    };
    for (const Case& c : cases) {
        // A fresh controller and window for each case, since the settings must be in place before
        // the window is constructed.
        RecordingController controller;
        controller.settingsExist = c.settingsExist;
        if (c.hasValue) {
            controller.settings[L"enable_picture_upload"] = c.value;
            controller.settings[L"enable_picture_import"] = c.value;
        }
        OperationWindow window(&controller);
        // Every failure inside this iteration is labelled with the case's values.
        SCOPED_TRACE(testing::Message() << "exists " << c.settingsExist << " value " << c.value);
        EXPECT_EQ(c.uploadShown, window.Visible(L"panel_manual_upload"));
        EXPECT_EQ(c.uploadShown, window.Visible(L"btn_uploading_manual"));
        // The old upload panel stays hidden whatever the setting.
        EXPECT_FALSE(window.Visible(L"btn_select_pics"));
        // IsVisible returns a BOOL, so it is compared with FALSE to turn it into a bool for
        // EXPECT_EQ against importShown.
        EXPECT_EQ(c.importShown, window.Control(L"link_import_image_files")->IsVisible(FALSE) != FALSE);
        if (c.uploadShown) {
            // The shared dialog recorder is cleared first, so the count below covers only this one
            // click.
            TestDialogs().Reset();
            window.Fire(L"btn_uploading_manual", soui::EVT_CMD);
            EXPECT_EQ(1u, TestDialogs().CallsNamed(L"GetOpenFileName").size());
            window.Screenshot(L"home_with_manual_upload");
        }
    }
}

TEST(OperationWindow, TheNotificationIconCarriesTheProgramNameAndIgnoresClicks)
{
    RecordingController controller;
    OperationWindow window(&controller);
    // These are the data the window used when it added its tray icon; hWnd must be the frame's own
    // handle for tray messages to reach it.
    const NOTIFYICONDATAW& data = window->GetNotifyIcon().GetData();
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), data.cbSize);
    // The fixed byte count is only checked when pointers are 4 bytes, because the structure's size
    // depends on the pointer width.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(956u, data.cbSize);
    }
    EXPECT_EQ(100u, data.uID);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), data.uFlags);
    EXPECT_EQ(2125u, data.uCallbackMessage);
    EXPECT_STREQ(L"OmbiMarking", data.szTip);
    EXPECT_EQ(window->m_hWnd, data.hWnd);

    // The number of recorded controller calls is taken before the clicks, so an equal count
    // afterwards shows that none of the three mouse messages reached the controller.
    const size_t before = controller.calls.size();
    for (LPARAM click : {WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK})
        EXPECT_EQ(0, window->SendMessage(WM_TRAY_ICON_NOTIFY, 100, click));
    EXPECT_EQ(before, controller.calls.size());
    EXPECT_TRUE(window->IsWindow());
}

TEST(OperationWindow, ADoubleClickDoesNothingAlsoOnTheHeader)
{
    RecordingController controller;
    OperationWindow window(&controller);
    const RECT close = window.Control(L"btn_close")->GetWindowRect();
    // The centre of the close button's rectangle, with x in the low word and y in the high word of
    // the LPARAM.
    const LPARAM point = MAKELPARAM((close.left + close.right) / 2, (close.top + close.bottom) / 2);
    EXPECT_EQ(0, window->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, point));
    // Pumping lets any posted follow-up messages run before the test checks that no close request
    // was made.
    PumpMessages();
    EXPECT_FALSE(controller.Called(L"CanCloseOperationWindow"));
    EXPECT_TRUE(window->IsWindow());
}

TEST(OperationWindow, ClosingWaitsForTheControllerAndRemovesTheIconFirst)
{
    RecordingController controller;
    // With E_FAIL from CanCloseOperationWindow, a click on close asks the controller but goes no
    // further.
    controller.canClose = E_FAIL;
    OperationWindow window(&controller);
    window.ClickAt(window.Control(L"btn_close")->GetWindowRect());
    EXPECT_TRUE(controller.Called(L"CanCloseOperationWindow"));
    EXPECT_FALSE(controller.Called(L"ExitApplication"));
    EXPECT_TRUE(window->IsWindow());

    controller.canClose = S_OK;
    // The same close path, now approved with S_OK, calls ExitApplication, destroys the frame and
    // leaves the tray icon no longer shown.
    window->SendMessage(WM_CLOSE);
    EXPECT_TRUE(controller.Called(L"ExitApplication"));
    EXPECT_FALSE(window->IsWindow());
    EXPECT_FALSE(window->GetNotifyIcon().IsShown());
}

TEST(OperationWindow, TheHeaderButtonsReachTheirTools)
{
    RecordingController controller;
    OperationWindow window(&controller);
    // All three header commands are fired before any check. The help button must produce exactly
    // one ShellExecute record, because the vector comparison fails on any extra one.
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    window.Fire(L"btn_help_combination", soui::EVT_CMD);
    window.Fire(L"btn_print_qrcode", soui::EVT_CMD);
    EXPECT_TRUE(window->GetSettingDlg()->IsWindow());
    EXPECT_TRUE(IsWindowVisible(window->GetSettingDlg()->m_hWnd));
    const std::vector<std::wstring> help = {
        L"ShellExecute|open|iexplore.exe|https://static.test/pages/help/help.html?class=how-to-arrangement-work|5"};
    EXPECT_EQ(help, TestDialogs().CallsNamed(L"ShellExecute"));
    EXPECT_TRUE(controller.Called(L"PrintQRCode"));
    window.Fire(L"btn_min", soui::EVT_CMD);
    // btn_min minimises the frame itself.
    EXPECT_TRUE(IsIconic(window->m_hWnd));
}

TEST(OperationWindow, TheUserBoxIsSizedByTheNameAndHiddenOnLeave)
{
    RecordingController controller;
    // A long name, so that the box's sizing shows in the measured rectangles.
    controller.userName = L"一二三四五六七八九十一二三四五六七八九十";  // 20 characters
    OperationWindow window(&controller);
    window.Fire(L"img_head", soui::EVT_MOUSE_HOVER);
    ASSERT_TRUE(window.Visible(L"show_text_userinfo"));
    EXPECT_EQ(controller.userName, window.Text(L"text_user_info"));
    // Layout is forced so that both rectangles reflect the new text before they are read.
    window->GetRoot()->UpdateLayout();
    const RECT info = window.Control(L"text_user_info")->GetWindowRect();
    const RECT box = window.Control(L"show_text_userinfo")->GetWindowRect();
    // The text area is fixed at 230 pixels and sits flush with the box's right edge, so its left
    // is box.right minus 230.
    EXPECT_EQ(230, info.right - info.left);
    EXPECT_EQ(box.right - 230, info.left);
    window.Screenshot(L"home_user_box");
    window.Fire(L"img_head", soui::EVT_MOUSE_LEAVE);
    EXPECT_FALSE(window.Visible(L"show_text_userinfo"));
}

TEST(OperationWindow, TheInformationLineShowsTheUnsentMessagesTexts)
{
    RecordingController controller;
    OperationWindow window(&controller);
    struct Case {
        UINT message;
        WPARAM wParam;
        const wchar_t* text;
    };
    // Each WM_GET_XML_ERROR code and each WM_COMMAND code listed here sets its own text in the
    // information line.
    const Case cases[] = {
        {WM_GET_XML_ERROR, 1, L"网络异常，获取XML失败！！"},
        {WM_GET_XML_ERROR, 2, L"模板文件不存在，获取XML失败！！"},
        {WM_GET_XML_ERROR, 7, L"未知原因，获取xml失败！！"},
        {WM_COMMAND, 1, L"网络异常，请检查网络情况！！"},
        {WM_COMMAND, 2, L"获取xml失败"},
        {WM_COMMAND, 5, L"上传文件zip文件失败"},
    };
    for (const Case& c : cases) {
        // Each message returns 0 and overwrites the text the previous one left, and the line stays
        // visible.
        EXPECT_EQ(0, window->SendMessage(c.message, c.wParam, 0));
        EXPECT_EQ(c.text, window.Text(L"text_info_tip"));
        EXPECT_TRUE(window.Visible(L"text_info_tip"));
    }
    // WM_COMMAND 6 sets no text; it opens a page through ShellExecute instead.
    window->SendMessage(WM_COMMAND, 6, 0);
    const std::vector<std::wstring> home = {L"ShellExecute|open|iexplore.exe|http://www.test/|5"};
    EXPECT_EQ(home, TestDialogs().CallsNamed(L"ShellExecute"));
    // The scanner page is opened first, so that the effect of WM_COMMAND 3 is visible: it switches
    // the main tab back to home.
    window.Fire(L"btn_link_scanner", soui::EVT_CMD);
    ASSERT_EQ(COperationDlg::kPageScanner, window.Page(L"tab_main"));
    window->SendMessage(WM_COMMAND, 3, 0);
    EXPECT_EQ(COperationDlg::kPageHome, window.Page(L"tab_main"));
}
