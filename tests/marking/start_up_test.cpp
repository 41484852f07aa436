// What stands before the controller takes over: the program's resources and named ids as the
// kit sees them, the relays, and the expiry of old log files.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <soui/SApplication.h>

#include "ControllerTestSupport.h"
#include "TestFiles.h"
#include "UILog.h"
#include "UIResourceIndex.h"

namespace {

// FILETIME counts 100-nanosecond units: 3600 s × 10,000,000 = 36,000,000,000 per hour.
const ULONGLONG kTicksPerHour = 36000000000ULL;
const ULONGLONG kTicksPerDay = 24 * kTicksPerHour;

// Gives a file or folder an exact last-write time in FILETIME ticks.
void SetLastWriteTime(const std::wstring& path, ULONGLONG ticks)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets this open directories as well, which the folder named
    // folder.log needs. FILE_WRITE_ATTRIBUTES is the access SetFileTime requires.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path.c_str();
    // Splits the 64-bit count into the low and high DWORDs that FILETIME holds.
    FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

class RecordingEditTarget : public DelEditEvent {
public:
    HRESULT OnAccountDeleted(CStringW account) override
    {
        accounts.push_back(account.GetString());
        return S_OK;
    }
    std::vector<std::wstring> accounts;
};

class RecordingToastTarget : public ToastEvent {
public:
    HRESULT ShowToast(int show, CStringW text, CStringW title) override
    {
        shown.push_back(std::to_wstring(show) + L"|" + text.GetString() + L"|" + title.GetString());
        return S_OK;
    }
    std::vector<std::wstring> shown;
};

}  // namespace

TEST(MarkingResources, NamedIdsReachTheKitSorted)
{
    // Starting the controller sets up the application instance whose id table is looked up here.
    StartController();
    soui::SApplication* app = soui::SApplication::GetInstance();
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(65537, app->Name2ID(L"turn3d"));
    EXPECT_EQ(65536, app->Name2ID(L"tab_main"));
    EXPECT_EQ(65564, app->Name2ID(L"btn_upload_finished"));

    // The table must hold exactly 29 entries, and each must match the name list at the same index.
    ASSERT_EQ(29, GetNamedIdCount());
    const soui::SNamedIdEntry* table = GetNamedIdTable();
    for (int i = 0; i < GetNamedIdCount(); ++i) {
        EXPECT_EQ(table[i].name, GetNamedIdNames()[i]);
        if (i > 0) {
            // Strictly ascending by wcscmp, so a duplicate name fails as well as a misplaced one.
            EXPECT_LT(wcscmp(table[i - 1].name, table[i].name), 0) << i;
        }
    }
}

TEST(MarkingResources, EveryIndexedResourceIsInTheProgram)
{
    StartController();
    soui::SApplication* app = soui::SApplication::GetInstance();
    ASSERT_NE(nullptr, app);
    ASSERT_GE(GetResourceIndexCount(), 28);
    EXPECT_STREQ(L"UIDEF:XML_INIT", GetResourceIndex()[0]);
    for (int i = 0; i < GetResourceIndexCount(); ++i) {
        const std::wstring id = GetResourceIndex()[i];
        // Icon ids are loaded as the 16-pixel size by dropping the five-character "ICON:" prefix
        // and adding ":16". For example, "ICON:x" loads "x:16".
        if (id.rfind(L"ICON:", 0) == 0) {
            HICON icon = app->LoadIconRes(id.substr(5) + L":16");
            EXPECT_NE(nullptr, icon) << id.c_str();
            if (icon)
                DestroyIcon(icon);
            continue;
        }
        std::vector<BYTE> bytes;
        EXPECT_TRUE(app->GetRawBuffer(id, &bytes, nullptr)) << id.c_str();
        EXPECT_FALSE(bytes.empty()) << id.c_str();
        // Layouts must also parse as XML, not merely exist with some bytes.
        if (id.rfind(L"LAYOUT:", 0) == 0) {
            pugi::xml_document layout;
            EXPECT_TRUE(app->LoadXmlDocument(layout, id)) << id.c_str();
        }
    }
    EXPECT_EQ(L"Ombi阅卷客户端", app->GetString(L"title"));
}

TEST(MarkingRelays, EditRelayReachesItsTargetOnlyOnceSet)
{
    UIEditCallback* relay = UIEditCallback::GetInstance();
    // With no target set the relay still answers 1.
    EXPECT_EQ(1, relay->NotifyAccountDeleted(L"nobody listens"));
    EXPECT_EQ(E_FAIL, relay->SetTarget(nullptr));

    RecordingEditTarget target;
    ASSERT_EQ(S_OK, relay->SetTarget(&target));
    EXPECT_EQ(1, relay->NotifyAccountDeleted(L"wang"));
    // Passing nullptr fails and keeps the earlier target, which is why the next notification still
    // arrives.
    EXPECT_EQ(E_FAIL, relay->SetTarget(nullptr));
    EXPECT_EQ(1, relay->NotifyAccountDeleted(L"li"));
    EXPECT_EQ((std::vector<std::wstring>{L"wang", L"li"}), target.accounts);
}

TEST(MarkingRelays, ToastRelayShowsThroughItsTarget)
{
    UIToastCallback* relay = UIToastCallback::GetInstance();
    RecordingToastTarget target;
    ASSERT_EQ(S_OK, relay->SetTarget(&target));
    // ShowToast returns 0 here, and the target receives a show flag of 1 with the text and the
    // title.
    EXPECT_EQ(0, relay->ShowToast(L"请先关闭扫描仪选择窗口", L"错误"));
    EXPECT_EQ((std::vector<std::wstring>{L"1|请先关闭扫描仪选择窗口|错误"}), target.shown);
    // Puts the controller back as the toast target, if one exists, so later tests find the relay
    // as the program sets it.
    if (CUIImp* controller = CUIImp::PeekInstance())
        relay->SetTarget(controller);
}

TEST(MarkingLogs, OnlyLogFilesOlderThanSevenWholeDaysGo)
{
    const std::wstring folder = MakeTempFolder(L"marking_logs");
    // A subfolder and a folder whose name ends in .log are made to show that neither is treated as
    // an expired log.
    CreateDirectoryW((folder + L"sub").c_str(), nullptr);
    CreateDirectoryW((folder + L"folder.log").c_str(), nullptr);
    // A fixed "now" is passed to DeleteExpiredLogs, so ages are measured from it and not from the
    // clock.
    const ULONGLONG now = 133000000000000000ULL;

    struct Case {
        const wchar_t* name;
        ULONGLONG age;
        bool kept;
    };
    // 7 days 23 hours is kept and 8 days goes, so the cutoff lies between them. The .txt file and
    // the log inside the subfolder survive even at 30 days.
    const Case cases[] = {
        {L"recent.log", 1 * kTicksPerHour, true},
        {L"seven_days_and_hours.log", 7 * kTicksPerDay + 23 * kTicksPerHour, true},
        {L"eight_days.log", 8 * kTicksPerDay, false},
        {L"old.log", 30 * kTicksPerDay, false},
        {L"old.txt", 30 * kTicksPerDay, true},
        {L"sub\\old.log", 30 * kTicksPerDay, true},
        {L"future.log", 0, true},
    };
    for (const Case& c : cases) {
        WriteFileBytes(folder + c.name, "log line\n");
        // An age of 0 means a write time one day after "now", to check that a future time is not
        // taken as expired.
        SetLastWriteTime(folder + c.name, c.age ? now - c.age : now + kTicksPerDay);
    }
    SetLastWriteTime(folder + L"folder.log", now - 30 * kTicksPerDay);

    EXPECT_EQ(0, DeleteExpiredLogs(folder, now));
    for (const Case& c : cases)
        EXPECT_EQ(c.kept, FileExists(folder + c.name)) << c.name;
    EXPECT_TRUE(FileExists(folder + L"folder.log"));
    // An empty folder argument is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, DeleteExpiredLogs(L"", now));
    RemoveFolder(folder);
}
