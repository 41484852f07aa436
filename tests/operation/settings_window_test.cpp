// The settings window: its pages, the backup folder's choice and opening, the size box with its
// digit-only tip, and what closing it saves.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <soui/SEvents.h>
#include <soui/SProbe.h>
#include <soui/SRichEdit.h>
#include <soui/SSpinButtonCtrl.h>

#include "OperationTestSupport.h"
#include "TextEncoding.h"

namespace {

// Loads the values through a second CSettingsStore opened on the same path, so each check sees
// what a separate load of the stored file returns rather than what controller.store holds in
// memory.
SettingValues StoredValues(RecordingController& controller)
{
    CSettingsStore reread(controller.store->GetPath());
    SettingValues values;
    reread.Load(controller.account, &values);
    return values;
}

soui::SWindow* SettingControl(OperationWindow& window, const std::wstring& name)
{
    return window->GetSettingDlg()->FindChildByName(name);
}

// Pumps messages after the command so that any window messages the click queued are handled before
// the caller asserts.
void FireSetting(OperationWindow& window, const std::wstring& name)
{
    soui::SProbe::FireEvent(window->GetSettingDlg(), name, soui::EVT_CMD);
    PumpMessages();
}

}  // namespace

TEST(SettingsWindow, ShowsTheAccountsSettingsAndSwitchesPages)
{
    // Checks that the first opening shows the account's stored values on the file page, then that
    // the two tab buttons swap pages both ways.
    RecordingController controller;
    OperationWindow window(&controller);
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    CSettingDlg* settings = window->GetSettingDlg();
    ASSERT_TRUE(settings->IsWindow());
    EXPECT_TRUE(IsWindowVisible(settings->m_hWnd));
    RECT rect;
    GetWindowRect(settings->m_hWnd, &rect);
    // The dialog is expected at exactly 438 by 268 pixels, so a layout change that resizes it
    // fails here.
    EXPECT_EQ(438, rect.right - rect.left);
    EXPECT_EQ(268, rect.bottom - rect.top);

    // The controller keeps the backup folder as a narrow string in the thread's ANSI code page,
    // while the edit box holds wide text, so the expectation is converted with CP_THREAD_ACP.
    EXPECT_EQ(AnsiToWide(controller.backupFolder, CP_THREAD_ACP), SettingControl(window, L"file_folder_edit")->GetWindowText());
    EXPECT_TRUE(SettingControl(window, L"check_clean_folder")->IsChecked());
    EXPECT_EQ(L"1024", SettingControl(window, L"edit_spin_folder_size")->GetWindowText());
    EXPECT_EQ(L"版本信息: 阅卷系统1.8.8", SettingControl(window, L"text_version_about")->GetWindowText());
    // Passing TRUE makes the check depend on the parent windows as well, so a control on a hidden
    // page reads as not visible.
    EXPECT_TRUE(SettingControl(window, L"setting_filemgr")->IsVisible(TRUE));
    EXPECT_FALSE(SettingControl(window, L"setting_about")->IsVisible(TRUE));
    EXPECT_FALSE(SettingControl(window, L"wnd_no_illegal_tip")->IsVisible(TRUE));
    ScreenshotHost(settings, L"settings_file_page");

    // The about tab swaps both the content page and the left button list; the file tab restores
    // the first pair.
    FireSetting(window, L"btn_about_tab");
    EXPECT_TRUE(SettingControl(window, L"setting_about")->IsVisible(TRUE));
    EXPECT_TRUE(SettingControl(window, L"left_btn_list_tab2")->IsVisible(TRUE));
    EXPECT_FALSE(SettingControl(window, L"setting_filemgr")->IsVisible(TRUE));
    EXPECT_FALSE(SettingControl(window, L"left_btn_list_tab1")->IsVisible(TRUE));
    ScreenshotHost(settings, L"settings_about_page");
    FireSetting(window, L"btn_filemgr_tab");
    EXPECT_TRUE(SettingControl(window, L"setting_filemgr")->IsVisible(TRUE));
    EXPECT_FALSE(SettingControl(window, L"setting_about")->IsVisible(TRUE));

    // Closing only hides it; the next opening shows the same window again.
    const HWND first = settings->m_hWnd;
    settings->SendMessage(WM_CLOSE);
    EXPECT_FALSE(IsWindowVisible(first));
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    // Equal handles show that the second opening reused the hidden window instead of creating a
    // new one.
    EXPECT_EQ(first, settings->m_hWnd);
    EXPECT_TRUE(IsWindowVisible(first));
}

TEST(SettingsWindow, ClosingSavesTheSwitchAndTheNormalisedLimit)
{
    // Each case pairs what is typed into the size box with what closing must save. Leading zeros
    // are dropped ("0012" gives "12"), empty or zero is raised to 1, and 999999 is kept.
    struct Case {
        const wchar_t* typed;
        const wchar_t* saved;
    };
    const Case cases[] = {{L"0012", L"12"}, {L"", L"1"}, {L"0", L"1"}, {L"999999", L"999999"}, {L"500", L"500"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << WideToUtf8(c.typed) << "\"");
        RecordingController controller;
        OperationWindow window(&controller);
        window.Fire(L"btn_setting_icon", soui::EVT_CMD);
        // Unchecking the clean switch is what makes the stored cleanFlag 0.
        SettingControl(window, L"check_clean_folder")->SetCheck(FALSE);
        SettingControl(window, L"edit_spin_folder_size")->SetWindowText(c.typed);
        FireSetting(window, L"btn_close");
        EXPECT_FALSE(IsWindowVisible(window->GetSettingDlg()->m_hWnd));
        // The normalised limit is written back into the box too, not only into the store.
        EXPECT_EQ(c.saved, SettingControl(window, L"edit_spin_folder_size")->GetWindowText());
        const SettingValues stored = StoredValues(controller);
        EXPECT_EQ(c.saved, stored.sizeLimit);
        EXPECT_EQ(0, stored.cleanFlag);
        // Closing without picking a folder leaves the stored backup folder as it was.
        EXPECT_EQ(controller.backupFolder, stored.backupFolder);
    }
}

TEST(SettingsWindow, TheSizeBoxTakesOnlyDigitsAndTipsForThreeSeconds)
{
    RecordingController controller;
    OperationWindow window(&controller);
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    CSettingDlg* settings = window->GetSettingDlg();
    soui::SWindow* edit = SettingControl(window, L"edit_spin_folder_size");
    soui::SWindow* tip = SettingControl(window, L"wnd_no_illegal_tip");

    edit->SetWindowText(L"345");
    EXPECT_EQ(L"345", edit->GetWindowText());
    EXPECT_FALSE(tip->IsVisible(TRUE));
    // The spin button's value follows the digits typed into the box.
    EXPECT_EQ(345, static_cast<soui::SSpinButtonCtrl*>(SettingControl(window, L"spinBtn_clean_folder"))->GetValue());

    edit->SetWindowText(L"12a");
    // The non-digit is stripped and the tip is shown at the same time.
    EXPECT_EQ(L"12", edit->GetWindowText());
    ASSERT_TRUE(tip->IsVisible(TRUE));
    ScreenshotHost(settings, L"settings_digits_only_tip");
    // A tick of an earlier timer leaves the tip.
    const ULONG timer = settings->GetTipTimerId();
    // A timer id of ULONG(-1) means no tip timer is armed; the tip must have armed one.
    ASSERT_NE(static_cast<ULONG>(-1), timer);
    // The id passed is offset by 1000 from the armed one, so the handler must ignore it and leave
    // the tip showing.
    settings->OnTipTimer(timer + 1000, 0, 0);
    EXPECT_TRUE(tip->IsVisible(TRUE));
    // Typing again re-arms the timer; the tip goes 3 seconds after the last wrong character.
    Sleep(1000);
    edit->SetWindowText(L"12b");
    EXPECT_NE(timer, settings->GetTipTimerId());
    const DWORD start = GetTickCount();
    // Messages must be pumped for the timer to fire. The 6000 ms cap stops the loop if the tip
    // never hides.
    while (tip->IsVisible(TRUE) && GetTickCount() - start < 6000) {
        PumpMessages();
        Sleep(20);
    }
    const DWORD shown = GetTickCount() - start;
    EXPECT_FALSE(tip->IsVisible(TRUE));
    // The 2800 to 4500 ms window is the tolerance around three seconds for timer and scheduling
    // jitter.
    EXPECT_GE(shown, 2800u);
    EXPECT_LT(shown, 4500u);
    // Once the tip hides, the timer id returns to ULONG(-1), so no stale timer is left.
    EXPECT_EQ(static_cast<ULONG>(-1), settings->GetTipTimerId());
    // The spin button steps from what the box shows and is held between 1 and 999999.
    edit->SetWindowText(L"999999");
    soui::SWindow* spin = SettingControl(window, L"spinBtn_clean_folder");
    window->GetSettingDlg()->GetRoot()->UpdateLayout();
    const RECT spinRect = spin->GetWindowRect();
    // The press goes two pixels below the top edge, centred across the width, which the test
    // treats as the up arrow. From 999999 an up step must stay at 999999.
    const LPARAM up = MAKELPARAM((spinRect.left + spinRect.right) / 2, spinRect.top + 2);
    settings->SendMessage(WM_MOUSEMOVE, 0, up);
    settings->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, up);
    settings->SendMessage(WM_LBUTTONUP, 0, up);
    EXPECT_EQ(L"999999", edit->GetWindowText());
}

TEST(SettingsWindow, AnotherBackupFolderIsSavedOnCloseAndEndsTheDismissal)
{
    RecordingController controller;
    SettingValues dismissed;
    // A dismissal is stored before the window opens, so the test can see that changing the folder
    // clears it.
    dismissed.ignoreFlag = 1;
    dismissed.ignoreTime = 1700000000;
    controller.store->Save(controller.account, &dismissed, CSettingsStore::kIgnoreFlag | CSettingsStore::kIgnoreTime);
    OperationWindow window(&controller);
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);

    // Cancelled: nothing changes.
    FireSetting(window, L"btn_change_dir");
    // The picker is called once, with its title and BIF_RETURNONLYFSDIRS, even when the pick is
    // cancelled.
    const std::vector<std::wstring> picker = {L"BrowseForFolder|文件浏览对话框|" + std::to_wstring(BIF_RETURNONLYFSDIRS)};
    EXPECT_EQ(picker, TestDialogs().CallsNamed(L"BrowseForFolder"));
    EXPECT_EQ(AnsiToWide(controller.backupFolder, CP_THREAD_ACP), SettingControl(window, L"file_folder_edit")->GetWindowText());

    TestDialogs().chosenFolder = L"D:\\阅卷备份";
    FireSetting(window, L"btn_change_dir");
    EXPECT_EQ(L"D:\\阅卷备份", SettingControl(window, L"file_folder_edit")->GetWindowText());
    // Not saved before the window closes.
    EXPECT_EQ(controller.backupFolder, StoredValues(controller).backupFolder);
    FireSetting(window, L"btn_close");
    const SettingValues stored = StoredValues(controller);
    // The new folder is stored narrowed to the thread's ANSI code page.
    EXPECT_EQ(WideToAnsi(L"D:\\阅卷备份", CP_THREAD_ACP), stored.backupFolder);
    // Saving another backup folder resets both the ignore flag and the ignore time to 0.
    EXPECT_EQ(0, stored.ignoreFlag);
    EXPECT_EQ(0, stored.ignoreTime);
    // The upload road reads the new folder from the same store.
    std::string folder;
    // GetScannerTempFolder returns S_OK and reads the folder saved by the settings window.
    ASSERT_EQ(S_OK, window->GetScannerTempFolder(folder));
    EXPECT_EQ(stored.backupFolder, folder);
}

TEST(SettingsWindow, ABackupFolderThatIsTheScanFolderOrLiesInItIsRefused)
{
    RecordingController controller;
    OperationWindow window(&controller);
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    const std::wstring saved = controller.scanDirectory;   // C:\users\teacher\Desktop\Ombi阅卷扫描目录
    const std::wstring watched = controller.monitoredFolder;  // C:\scan\Ombi阅卷扫描目录
    const std::wstring refusal =
        L"MessageBox|备份目录不能是扫描目录或扫描目录中的文件夹，请选择其他目录|提示|" + std::to_wstring(MB_OK | MB_ICONWARNING);
    struct Case {
        std::wstring picked;
        bool refused;
    };
    // The refused cases cover both the saved scan folder and the monitored one. They include a
    // different case with a trailing backslash, a subfolder, and a path that reaches the scan
    // folder through "..". A name that only shares the prefix, and the parent folder, are
    // accepted.
    const Case cases[] = {
        {saved, true},
        {L"c:\\USERS\\teacher\\desktop\\Ombi阅卷扫描目录\\", true},
        {saved + L"\\备份", true},
        {watched + L"\\backup\\2024", true},
        {L"C:\\scan\\other\\..\\Ombi阅卷扫描目录\\backup", true},
        // A neighbour whose name begins with the scan folder's, and the folder that holds it.
        {saved + L"2", false},
        {L"C:\\users\\teacher\\Desktop", false},
    };
    // `shown` tracks what the box should hold: a refused pick leaves the previous text, and an
    // accepted pick replaces it.
    std::wstring shown = SettingControl(window, L"file_folder_edit")->GetWindowText();
    for (const Case& c : cases) {
        // Clearing the recorded calls lets each case see only its own message boxes.
        TestDialogs().Reset();
        TestDialogs().chosenFolder = c.picked;
        FireSetting(window, L"btn_change_dir");
        const std::vector<std::wstring> messages = TestDialogs().CallsNamed(L"MessageBox");
        if (c.refused) {
            EXPECT_EQ(std::vector<std::wstring>{refusal}, messages) << WideToUtf8(c.picked);
        } else {
            EXPECT_TRUE(messages.empty()) << WideToUtf8(c.picked);
            shown = c.picked;
        }
        EXPECT_EQ(shown, SettingControl(window, L"file_folder_edit")->GetWindowText()) << WideToUtf8(c.picked);
    }
    FireSetting(window, L"btn_close");
    // The last accepted pick, the Desktop folder, is what closing saves.
    EXPECT_EQ(WideToAnsi(L"C:\\users\\teacher\\Desktop", CP_THREAD_ACP), StoredValues(controller).backupFolder);
}

TEST(SettingsWindow, OpeningTheFolderMakesItAndHandsExplorerAQuotedPath)
{
    RecordingController controller;
    // The subfolder name has a space and a comma, and it does not exist yet, so opening it must
    // both create it and quote it.
    const std::string folder = controller.backupFolder + "\\sub folder, new";
    SettingValues values;
    values.backupFolder = folder;
    controller.store->Save(controller.account, &values, CSettingsStore::kBackupFolder);
    OperationWindow window(&controller);
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    FireSetting(window, L"btn_open_dir");
    // The path is passed to explorer.exe wrapped in quotes, with two backslashes before the
    // closing quote.
    const std::vector<std::wstring> expected = {L"ShellExecute|open|explorer.exe|\"" + AnsiToWide(folder) + L"\\\\\"|5"};
    EXPECT_EQ(expected, TestDialogs().CallsNamed(L"ShellExecute"));
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    // The folder exists as a directory after opening, so btn_open_dir created it.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    // Removes the folder the test made. RemoveDirectoryA only removes an empty folder.
    RemoveDirectoryA(folder.c_str());
}

TEST(SettingsWindow, ClosingAfterTheReminderWasDismissedKeepsTheDismissal)
{
    RecordingController controller;
    OperationWindow window(&controller);
    window.Fire(L"btn_setting_icon", soui::EVT_CMD);
    // The clean-folder reminder's ignore is triggered directly, which stores the ignore flag
    // before closing.
    window->GetCleanFolderDlg()->OnIgnore();
    const SettingValues dismissed = StoredValues(controller);
    ASSERT_EQ(1, dismissed.ignoreFlag);
    SettingControl(window, L"edit_spin_folder_size")->SetWindowText(L"300");
    FireSetting(window, L"btn_close");
    const SettingValues stored = StoredValues(controller);
    // Closing without a new folder keeps the flag and its time, unlike the folder change in the
    // earlier test, while the size limit is still saved.
    EXPECT_EQ(1, stored.ignoreFlag);
    EXPECT_EQ(dismissed.ignoreTime, stored.ignoreTime);
    EXPECT_EQ(L"300", stored.sizeLimit);
}
