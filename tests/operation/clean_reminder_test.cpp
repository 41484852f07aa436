// The backup folder's size check at start and the clean-folder reminder it shows: measured on a
// real folder, the seven days after "忽略", and the reminder's buttons.
#include <gtest/gtest.h>

#include <time.h>

#include <soui/SEvents.h>
#include <soui/SProbe.h>

#include "OperationTestSupport.h"
#include "TextEncoding.h"

namespace {

// Seconds in a day. Ignore times are in the seconds _time64 returns.
const long long kDay = 86400;

// A file of the given size (its content not written: only its length matters).
void MakeFile(const std::wstring& path, long long size)
{
    // With CREATE_ALWAYS and a moved end-of-file mark, the file gets its length without any
    // content being written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER end;
    end.QuadPart = size;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

// 1,000,000 bytes in the backup folder and 500,000 in a sub-folder: 1.50 MB.
void FillBackupFolder(RecordingController& controller)
{
    const std::wstring folder = AnsiToWide(controller.backupFolder);
    // That is 1,000,000 plus 500,000 bytes. In decimal megabytes (the rule test puts 1,024,000,000
    // bytes exactly at a limit of 1024) this reads 1.50 MB, over a limit of 1 and under a limit of
    // 2.
    MakeFile(folder + L"\\1.jpg", 1000000);
    CreateDirectoryW((folder + L"\\old").c_str(), nullptr);
    MakeFile(folder + L"\\old\\2.jpg", 500000);
}

void EmptyBackupFolder(RecordingController& controller)
{
    const std::wstring folder = AnsiToWide(controller.backupFolder);
    // Removes only the sub-folder and its file; 1.jpg stays in the backup folder.
    DeleteFileW((folder + L"\\old\\2.jpg").c_str());
    RemoveDirectoryW((folder + L"\\old").c_str());
}

void SetSettings(RecordingController& controller, int clean, const wchar_t* limit, int ignore, long long time)
{
    SettingValues values;
    values.cleanFlag = clean;
    values.sizeLimit = limit;
    values.ignoreFlag = ignore;
    values.ignoreTime = time;
    // The mask names the four reminder fields, so only they are written for the account.
    controller.store->Save(controller.account, &values,
                           CSettingsStore::kCleanFlag | CSettingsStore::kSizeLimit | CSettingsStore::kIgnoreFlag |
                               CSettingsStore::kIgnoreTime);
}

SettingValues StoredValues(RecordingController& controller)
{
    // A second store is opened on the saved path, so the test sees what reached the file rather
    // than what the window's own store object holds.
    CSettingsStore reread(controller.store->GetPath());
    SettingValues values;
    reread.Load(controller.account, &values);
    return values;
}

bool ReminderShown(OperationWindow& window)
{
    CCleanFolderDlg* reminder = window->GetCleanFolderDlg();
    // Both checks are needed: the close box and WM_CLOSE hide the reminder but leave its window in
    // existence.
    return reminder->IsWindow() && IsWindowVisible(reminder->m_hWnd);
}

long long Now() { return static_cast<long long>(_time64(nullptr)); }

}  // namespace

TEST(CleanFolderReminder, ShownAtStartForARealFolderOverTheLimit)
{
    RecordingController controller;
    FillBackupFolder(controller);
    SetSettings(controller, 1, L"1", 0, 0);
    OperationWindow window(&controller);
    ASSERT_TRUE(window.WaitForSizeCheck());
    ASSERT_TRUE(ReminderShown(window));
    CCleanFolderDlg* reminder = window->GetCleanFolderDlg();
    RECT rect;
    GetWindowRect(reminder->m_hWnd, &rect);
    EXPECT_EQ(400, rect.right - rect.left);
    EXPECT_EQ(240, rect.bottom - rect.top);
    EXPECT_EQ(GetWindow(reminder->m_hWnd, GW_OWNER), window->m_hWnd);
    EXPECT_EQ(L"您的文件已有1.50MB，请您及时清理！", reminder->FindChildByName(L"text_remind_folder_size")->GetWindowText());
    EXPECT_EQ(controller.backupFolder, reminder->GetBackupFolder());
    ScreenshotHost(reminder, L"clean_folder_reminder");
    EmptyBackupFolder(controller);
}

TEST(CleanFolderReminder, FollowsTheSwitchTheLimitAndTheSevenDaysAfterIgnoring)
{
    struct Case {
        const char* what;
        int clean;
        const wchar_t* limit;
        int ignore;
        long long ignoredAgo;  // seconds before now
        bool shown;
    };
    // The folder always holds 1.5 MB. "6 days" is 6 days plus 86,000 s, 400 s short of seven, so
    // the reminder is still ignored; 7 days plus 5 s is past them. An ignore time a day ahead
    // still suppresses it, and a flag of 2 behaves like 0.
    const Case cases[] = {
        {"under the limit", 1, L"2", 0, 0, false},
        {"at the limit's whole megabyte", 1, L"1", 0, 0, true},
        {"switched off", 0, L"1", 0, 0, false},
        {"a limit without a number counts as 0", 1, L"abc", 0, 0, true},
        {"ignored 6 days ago", 1, L"1", 1, 6 * kDay + 86000, false},
        {"ignored 7 days ago", 1, L"1", 1, 7 * kDay + 5, true},
        {"ignore time in the future", 1, L"1", 1, -kDay, false},
        {"ignore flag other than 1", 1, L"1", 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingController controller;
        FillBackupFolder(controller);
        // The stored ignore time is now minus ignoredAgo, so a negative ignoredAgo puts it in the
        // future.
        SetSettings(controller, c.clean, c.limit, c.ignore, Now() - c.ignoredAgo);
        OperationWindow window(&controller);
        if (c.clean != 1) {
            // With the clean switch anything but 1, the window does not start measuring the
            // folder.
            EXPECT_FALSE(window->IsMeasuringBackupFolder());
        }
        ASSERT_TRUE(window.WaitForSizeCheck());
        EXPECT_EQ(c.shown, ReminderShown(window));
        EmptyBackupFolder(controller);
    }
}

TEST(CleanFolderReminder, TheRuleOfTheCheck)
{
    const long long now = 2000000000;
    // The arguments are the size in bytes, the limit text, the ignore flag, the ignore time and
    // the current time.
    EXPECT_TRUE(COperationDlg::ShouldRemind(1500000000ULL, L"1024", 0, 0, now));
    // An ignore exactly 7 × 86,400 s old reminds again; one second younger, in the next check,
    // still counts as ignored.
    EXPECT_TRUE(COperationDlg::ShouldRemind(1500000000ULL, L"1024", 1, now - 7 * kDay, now));
    EXPECT_FALSE(COperationDlg::ShouldRemind(1500000000ULL, L"1024", 1, now - 7 * kDay + 1, now));
    // A limit of 1024 means 1,024,000,000 bytes: one byte less stays silent and the exact figure
    // reminds.
    EXPECT_FALSE(COperationDlg::ShouldRemind(1023999999ULL, L"1024", 0, 0, now));
    EXPECT_TRUE(COperationDlg::ShouldRemind(1024000000ULL, L"1024", 0, 0, now));
    // Both a non-numeric and a negative limit remind even for an empty folder.
    EXPECT_TRUE(COperationDlg::ShouldRemind(0, L"abc", 0, 0, now));
    EXPECT_TRUE(COperationDlg::ShouldRemind(0, L"-5", 0, 0, now));
}

TEST(CleanFolderReminder, CleanOpensTheFolderAndEndsTheDismissal)
{
    RecordingController controller;
    FillBackupFolder(controller);
    // Ignored eight days ago, past the seven, so the reminder shows while the ignore state is
    // still set for the clean button to clear.
    SetSettings(controller, 1, L"1", 1, Now() - 8 * kDay);
    OperationWindow window(&controller);
    ASSERT_TRUE(window.WaitForSizeCheck());
    ASSERT_TRUE(ReminderShown(window));
    // Cleared so the check below sees only what the clean button launched.
    TestDialogs().calls.clear();
    soui::SProbe::FireEvent(window->GetCleanFolderDlg(), L"btn_clean_do", soui::EVT_CMD);
    PumpMessages();
    EXPECT_FALSE(ReminderShown(window));
    // Explorer is opened on the folder in quotes followed by two backslashes, with show value 5
    // (SW_SHOW).
    const std::vector<std::wstring> explorer = {
        L"ShellExecute|open|explorer.exe|\"" + AnsiToWide(controller.backupFolder) + L"\\\\\"|5"};
    EXPECT_EQ(explorer, TestDialogs().calls);
    const SettingValues stored = StoredValues(controller);
    // Cleaning ends the dismissal: the flag and the time both go back to 0.
    EXPECT_EQ(0, stored.ignoreFlag);
    EXPECT_EQ(0, stored.ignoreTime);
    // Nothing is deleted by the program.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((controller.backupFolder + "\\1.jpg").c_str()));
    EmptyBackupFolder(controller);
}

TEST(CleanFolderReminder, IgnoreDismissesForSevenDaysAndCloseChangesNothing)
{
    RecordingController controller;
    FillBackupFolder(controller);
    SetSettings(controller, 1, L"1", 0, 0);
    OperationWindow window(&controller);
    ASSERT_TRUE(window.WaitForSizeCheck());
    CCleanFolderDlg* reminder = window->GetCleanFolderDlg();
    ASSERT_TRUE(ReminderShown(window));

    // The close box and WM_CLOSE only hide it.
    soui::SProbe::FireEvent(reminder, L"btn_close_clean_folder_remind", soui::EVT_CMD);
    EXPECT_FALSE(ReminderShown(window));
    reminder->ShowWindow(SW_SHOW);
    reminder->SendMessage(WM_CLOSE);
    EXPECT_FALSE(ReminderShown(window));
    // Closing leaves the ignore flag at 0 and launches nothing.
    EXPECT_EQ(0, StoredValues(controller).ignoreFlag);
    EXPECT_TRUE(TestDialogs().CallsNamed(L"ShellExecute").empty());

    reminder->ShowWindow(SW_SHOW);
    // Taken before the click, so the stored ignore time must fall between this and the time read
    // afterwards.
    const long long start = Now();
    soui::SProbe::FireEvent(reminder, L"btn_clean_ignore", soui::EVT_CMD);
    EXPECT_FALSE(ReminderShown(window));
    const SettingValues stored = StoredValues(controller);
    EXPECT_EQ(1, stored.ignoreFlag);
    EXPECT_GE(stored.ignoreTime, start);
    EXPECT_LE(stored.ignoreTime, Now());
    // Ignoring leaves the size limit as it was.
    EXPECT_EQ(L"1", stored.sizeLimit);

    // A later start within the seven days shows no reminder.
    OperationWindow later(&controller);
    ASSERT_TRUE(later.WaitForSizeCheck());
    EXPECT_FALSE(ReminderShown(later));
    EmptyBackupFolder(controller);
}

TEST(CleanFolderReminder, TheFolderSizeCountsEveryFileBelowAndPathsOfAnyLength)
{
    RecordingController controller;
    std::wstring deep = L"\\\\?\\" + AnsiToWide(controller.backupFolder);
    // Deeper than 260 characters.
    for (int i = 0; i < 12; ++i) {
        deep += L"\\folder-with-a-rather-long-name-" + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    ASSERT_GT(deep.size(), 300u);
    MakeFile(deep + L"\\deep.jpg", 123456);
    MakeFile(AnsiToWide(controller.backupFolder) + L"\\top.jpg", 1000);
    // Starts at 5 because GetFolderSize adds to the value it is given: 5 + 123,456 + 1,000.
    unsigned long long total = 5;
    // 0 means the folder was read, and the deep file is counted through its long path.
    EXPECT_EQ(0, COperationDlg::GetFolderSize(AnsiToWide(controller.backupFolder) + L"\\", &total));
    EXPECT_EQ(5u + 123456u + 1000u, total);
    // A folder that does not exist counts nothing.
    total = 0;
    // A missing folder gives 1 and adds nothing.
    EXPECT_EQ(1, COperationDlg::GetFolderSize(AnsiToWide(controller.backupFolder) + L"\\missing", &total));
    EXPECT_EQ(0u, total);

    DeleteFileW((deep + L"\\deep.jpg").c_str());
    // Innermost first, since a folder must be empty to be removed. Each resize cuts the last
    // component off the path.
    for (int i = 11; i >= 0; --i) {
        RemoveDirectoryW(deep.c_str());
        deep.resize(deep.rfind(L'\\'));
    }
}
