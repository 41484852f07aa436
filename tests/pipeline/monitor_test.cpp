// The folder monitor against a recording controller: which files it hands over, how the watch
// ends, when a scan ends, and what the backup copies and removes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include <QuarneBase/QuarneBaseApi.h>
#include <base/at_exit_manager.h>

#include "ScannerMonitor/ScanFolderBackup.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "LoopPump.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

std::atomic<DWORD> g_now{100000};
DWORD TestTicks() { return g_now.load(); }

// Records what the monitor hands over and asks for; the counters are the test's to set.
class RecordingController : public IImageSaveObserver, public IScanMonitorHost {
public:
    HRESULT OnImageSaved(const ImageSaveRecord& record) override
    {
        std::lock_guard<std::mutex> hold(lock);
        records.push_back(record);
        if (!record.end)
            received.insert(record.path);
        return 0;
    }
    ScanCounts GetScanCounts() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return counts;
    }
    HRESULT CollectPendingImagePaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& pending) override
    {
        std::lock_guard<std::mutex> hold(lock);
        pending.clear();
        for (const std::wstring& path : paths)
            if (!received.count(path))
                pending.push_back(path);
        return 0;
    }
    std::set<std::wstring> GetUnsentImagePaths() override
    {
        std::set<std::wstring> pages;
        std::function<void()> asked;
        {
            std::lock_guard<std::mutex> hold(lock);
            pages = unsent;
            if (unsentFollowsReceived)
                pages.insert(received.begin(), received.end());
            asked.swap(onUnsentAsked);
        }
        // Once, after the list is taken: what happens next is not in it.
        if (asked)
            asked();
        return pages;
    }
    bool UploadUnpairedImage() override { return ++unpairedUploads, true; }
    HRESULT ShowMalformedFileTip() override { return ++malformedTips, 0; }
    HRESULT ShowUploadFailedPanel() override { return ++failedPanels, 0; }
    HRESULT SendUploadEnd() override { return ++uploadEnds, 0; }
    HRESULT HideConfirmUploadEndWindow() override { return ++confirmWindowsHidden, 0; }
    std::wstring GetBackupFolder() override { return backupFolder; }
    void OnBackupFailed(const std::wstring&) override { ++backupFailures; }
    void OnPagesLeftFromBefore(const std::vector<std::wstring>& pages) override
    {
        std::lock_guard<std::mutex> hold(lock);
        pagesLeftTold.insert(pagesLeftTold.end(), pages.begin(), pages.end());
    }

    std::vector<ImageSaveRecord> Records()
    {
        std::lock_guard<std::mutex> hold(lock);
        return records;
    }
    size_t ImageRecordCount()
    {
        size_t count = 0;
        for (const ImageSaveRecord& record : Records())
            count += record.end ? 0 : 1;
        return count;
    }
    void SetCounts(int images, int uploaded, int failed)
    {
        std::lock_guard<std::mutex> hold(lock);
        counts = {images, uploaded, failed};
    }

    std::mutex lock;
    std::vector<ImageSaveRecord> records;
    std::set<std::wstring> received;
    std::set<std::wstring> unsent;
    // Every page handed over counts as not sent yet, as in the controller.
    bool unsentFollowsReceived = false;
    std::function<void()> onUnsentAsked;
    ScanCounts counts;
    std::atomic<int> unpairedUploads{0}, malformedTips{0}, failedPanels{0}, uploadEnds{0}, confirmWindowsHidden{0}, backupFailures{0};
    // The pages the monitor told of as left in the folder at the scan's start.
    std::vector<std::wstring> pagesLeftTold;
    std::wstring backupFolder;
};

std::wstring NoSlash(std::wstring folder)
{
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((NoSlash(folder) + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(entry.cFileName, L".") && wcscmp(entry.cFileName, L".."))
            names.push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kJpegBytes = std::string("\xFF\xD8", 2) + std::string(1000, 'x') + std::string("\xFF\xD9", 2);

class MonitorTest : public ::testing::Test {
protected:
    // Waits as the program does: its one-second timer hands over files that the watch saw while
    // their writer still held them open.
    bool WaitWithTimer(const std::function<bool()>& done)
    {
        DWORD lastTick = GetTickCount();
        return WaitUntil([&] {
            if (done())
                return true;
            if (GetTickCount() - lastTick >= 500) {
                lastTick = GetTickCount();
                monitor->OnTimer(0, 0, 0);
            }
            return false;
        }, 15000);
    }

    static void SetUpTestSuite()
    {
        static base::AtExitManager exitManager;
    }

    void SetUp() override
    {
        monitor = CScannerMonitorController::GetInstance();
        monitor->SetHost(&controller);
        monitor->SetTickSource(&TestTicks);
        root = MakeTempFolder(L"pipeline_monitor");
        scanFolder = root + L"scan";
        controller.backupFolder = root + L"backup";
        CreateDirectoryW(controller.backupFolder.c_str(), nullptr);
        monitor->StartMonitor(&controller, scanFolder);
    }

    void TearDown() override
    {
        monitor->StopMonitor();
        monitor->SetHost(nullptr);
        RemoveFolder(root);
    }

    void Write(const std::wstring& name, const std::string& bytes = kJpegBytes)
    {
        WriteFileBytes(scanFolder + L"\\" + name, bytes);
    }

    // Hands a file to the monitor as the watch would, without waiting for the watch.
    HRESULT Offer(const std::wstring& name) { return monitor->HandleNewFile(scanFolder + L"\\" + name); }

    CScannerMonitorController* monitor = nullptr;
    RecordingController controller;
    std::wstring root;
    std::wstring scanFolder;
};

}  // namespace

TEST_F(MonitorTest, TakesJpegFilesOnceAndLeavesTheRest)
{
    // Only the offers below, not the watch.
    monitor->StopMonitor();
    struct Case {
        const wchar_t* name;
        bool taken;
        bool malformedTip;
    };
    const Case cases[] = {
        {L"scan.jpg", true, false},      {L"scan.JPEG", true, false},     {L"scan.TMP.JPG", true, false},
        {L"scan.tmp.jpg", false, false}, {L"scan.tmp.jpeg", false, false}, {L"scan.tmp", false, false},
        {L"scan.png", false, true},
    };
    for (const Case& c : cases) {
        controller.records.clear();
        controller.malformedTips = 0;
        Write(c.name);
        EXPECT_EQ(S_OK, Offer(c.name)) << c.name;
        EXPECT_EQ(c.taken ? 1u : 0u, controller.ImageRecordCount()) << c.name;
        EXPECT_EQ(c.malformedTip ? 1 : 0, controller.malformedTips.load()) << c.name;
    }
    // A second notice for a path already handed over is refused.
    EXPECT_EQ(E_FAIL, Offer(L"scan.jpg"));
    EXPECT_EQ(0u, controller.ImageRecordCount());
}

TEST_F(MonitorTest, WaitsForAFileItsWriterStillHolds)
{
    monitor->StopMonitor();
    const std::wstring path = scanFolder + L"\\page.jpg";
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(S_OK, monitor->HandleNewFile(path));
    EXPECT_EQ(0u, controller.ImageRecordCount());
    monitor->OnTimer(0, 0, 0);
    EXPECT_EQ(0u, controller.ImageRecordCount());

    DWORD written = 0;
    WriteFile(writer, kJpegBytes.data(), static_cast<DWORD>(kJpegBytes.size()), &written, nullptr);
    CloseHandle(writer);
    monitor->OnTimer(0, 0, 0);
    ASSERT_EQ(1u, controller.ImageRecordCount());
    EXPECT_EQ(path, controller.Records()[0].path);
}

// Pages are paired in the order they appear: a later page waits while an earlier one is still
// being written.
TEST_F(MonitorTest, APageStillBeingWrittenHoldsUpThePagesAfterIt)
{
    monitor->StopMonitor();
    const std::wstring first = scanFolder + L"\\page1.jpg";
    HANDLE writer = CreateFileW(first.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(S_OK, monitor->HandleNewFile(first));
    Write(L"page2.jpg");
    EXPECT_EQ(S_OK, Offer(L"page2.jpg"));
    EXPECT_EQ(0u, controller.ImageRecordCount());

    DWORD written = 0;
    WriteFile(writer, kJpegBytes.data(), static_cast<DWORD>(kJpegBytes.size()), &written, nullptr);
    CloseHandle(writer);
    monitor->OnTimer(0, 0, 0);
    ASSERT_EQ(2u, controller.ImageRecordCount());
    EXPECT_EQ(first, controller.Records()[0].path);
    EXPECT_EQ(scanFolder + L"\\page2.jpg", controller.Records()[1].path);
}

TEST_F(MonitorTest, WatchReportsRenamedAndWrittenFilesButNotFolders)
{
    CreateDirectoryW((scanFolder + L"\\sub").c_str(), nullptr);
    Write(L"a.tmp.jpg");
    ASSERT_TRUE(MoveFileW((scanFolder + L"\\a.tmp.jpg").c_str(), (scanFolder + L"\\a.jpg").c_str()));
    Write(L"b.jpg");
    ASSERT_TRUE(WaitWithTimer([&] { return controller.ImageRecordCount() >= 2; }));
    Sleep(300);
    // A file the watch saw before it could be read is handed over by the timer, so under load the
    // two may come in either order.
    std::vector<std::wstring> paths;
    for (const ImageSaveRecord& record : controller.Records())
        paths.push_back(record.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ((std::vector<std::wstring>{scanFolder + L"\\a.jpg", scanFolder + L"\\b.jpg"}), paths);
}

TEST_F(MonitorTest, StoppedWatchReportsNothingAndRestartsAtOnce)
{
    monitor->StopMonitor();
    Write(L"after_stop.jpg");
    Sleep(500);
    EXPECT_EQ(0u, controller.ImageRecordCount());

    // A restart while the watch waits for a change does not block.
    const DWORD start = GetTickCount();
    for (int i = 0; i < 3; ++i)
        monitor->StartMonitor(&controller, scanFolder);
    EXPECT_LT(GetTickCount() - start, 3000u);
    // The restart backed up and emptied the folder; new files are seen again.
    EXPECT_TRUE(FolderEntries(scanFolder).empty());
    Write(L"c.jpg");
    EXPECT_TRUE(WaitWithTimer([&] { return controller.ImageRecordCount() == 1; }));
}

TEST_F(MonitorTest, ScanEndsAfterTheWaitAndTheLastUnpairedImageGoesUpAlone)
{
    const int wait = monitor->GetWaitTime();
    for (int i = 1; i <= 7; ++i) {
        const std::wstring name = L"p" + std::to_wstring(i) + L".jpg";
        Write(name);
        Offer(name);
    }
    controller.SetCounts(7, 6, 0);
    const DWORD last = monitor->GetLastFileTick();
    ASSERT_NE(0u, last);

    g_now = last + wait - 1;
    monitor->OnTimer(0, 0, 0);
    EXPECT_EQ(0, controller.unpairedUploads.load());

    // After the wait the seventh image goes up on its own and the scan goes on for one more wait.
    g_now = last + wait;
    monitor->OnTimer(0, 0, 0);
    EXPECT_EQ(1, controller.unpairedUploads.load());
    EXPECT_EQ(0, controller.uploadEnds.load());
    EXPECT_EQ(g_now.load(), monitor->GetLastFileTick());

    controller.SetCounts(7, 7, 0);
    g_now = g_now + wait;
    monitor->OnTimer(0, 0, 0);
    EXPECT_EQ(1, controller.uploadEnds.load());
    EXPECT_EQ(1, controller.confirmWindowsHidden.load());
    ASSERT_FALSE(controller.Records().empty());
    EXPECT_TRUE(controller.Records().back().end);
    EXPECT_EQ(0u, monitor->GetLastFileTick());

    // Idle afterwards.
    g_now = g_now + 10 * wait;
    monitor->OnTimer(0, 0, 0);
    EXPECT_EQ(1, controller.uploadEnds.load());
}

TEST_F(MonitorTest, FilesTheControllerNeverTookAreOfferedAgainAtTheEnd)
{
    const int wait = monitor->GetWaitTime();
    Write(L"taken.jpg");
    Offer(L"taken.jpg");
    // Missed by the watch (an overflowing change buffer, for example); a stale temporary file
    // must not hold the end off.
    monitor->StopMonitor();
    Write(L"missed.jpg");
    Write(L"stale.tmp.jpg");
    controller.SetCounts(1, 0, 0);

    g_now = monitor->GetLastFileTick() + wait;
    monitor->OnScanEnd();
    ASSERT_EQ(2u, controller.ImageRecordCount());
    EXPECT_EQ(scanFolder + L"\\missed.jpg", controller.Records()[1].path);
    EXPECT_EQ(0, controller.uploadEnds.load());

    controller.SetCounts(2, 2, 0);
    g_now = g_now + wait;
    monitor->OnTimer(0, 0, 0);
    EXPECT_EQ(1, controller.uploadEnds.load());
}

TEST_F(MonitorTest, AllPendingImagesFailedShowsTheFailedPanelEverySecond)
{
    Write(L"f.jpg");
    Offer(L"f.jpg");
    controller.SetCounts(4, 0, 4);
    g_now = monitor->GetLastFileTick() + monitor->GetWaitTime();
    for (int i = 0; i < 3; ++i) {
        monitor->OnTimer(0, 0, 0);
        g_now = g_now + 1000;
    }
    EXPECT_EQ(3, controller.failedPanels.load());
    EXPECT_EQ(0, controller.uploadEnds.load());
    EXPECT_EQ(0, controller.unpairedUploads.load());
}

TEST_F(MonitorTest, EveryMixOfUploadedFailedAndWaitingImagesEndsOrComesToTheFailurePanel)
{
    // Only the offers below, not the watch.
    monitor->StopMonitor();
    // What the timer does once the scan has been quiet for the wait, by the scan's images, those
    // that went up and those that failed; the others are on their way in pairs, or the last one
    // waits alone for a partner.
    enum Step { kWaits, kEnds, kSendsTheLastAlone, kShowsThePanel };
    struct Case {
        int images, uploaded, failed;
        Step step;
    };
    const Case cases[] = {
        {6, 6, 0, kEnds},
        {7, 6, 0, kSendsTheLastAlone},
        {6, 2, 4, kShowsThePanel},
        {8, 4, 2, kWaits},
        // The last page alone beside a failed sheet, with or without a sheet on its way.
        {41, 38, 2, kSendsTheLastAlone},
        {7, 2, 4, kSendsTheLastAlone},
        {9, 4, 2, kSendsTheLastAlone},
        // That page went up, or failed as well.
        {41, 39, 2, kShowsThePanel},
        {41, 38, 3, kShowsThePanel},
    };
    int page = 0;
    for (const Case& c : cases) {
        const std::wstring name = L"mix" + std::to_wstring(++page) + L".jpg";
        Write(name);
        Offer(name);
        controller.SetCounts(c.images, c.uploaded, c.failed);
        const int alone = controller.unpairedUploads, panels = controller.failedPanels, ends = controller.uploadEnds;
        g_now = monitor->GetLastFileTick() + monitor->GetWaitTime();
        monitor->OnTimer(0, 0, 0);
        const Step step = controller.uploadEnds > ends                ? kEnds
                          : controller.unpairedUploads > alone        ? kSendsTheLastAlone
                          : controller.failedPanels > panels          ? kShowsThePanel
                                                                      : kWaits;
        EXPECT_EQ(c.step, step) << c.images << " images, " << c.uploaded << " uploaded, " << c.failed << " failed";
    }
}

TEST_F(MonitorTest, AScanStartNeverRemovesAPageHandedOverWhileItBacksUp)
{
    // The watch of the scan before runs; a page reaches the controller just after the start's
    // backup has listed the pages the controller holds.
    controller.unsentFollowsReceived = true;
    controller.onUnsentAsked = [&] {
        Write(L"late.jpg");
        WaitUntil([&] { return controller.ImageRecordCount() > 0; }, 3000);
    };
    monitor->StartMonitor(&controller, scanFolder);
    for (const ImageSaveRecord& record : controller.Records())
        EXPECT_TRUE(FileExists(record.path)) << "removed while the controller holds it: " << Utf8(record.path);
    // A page the watch did not hand over belongs to no scan: it went to the backup.
    if (controller.ImageRecordCount() == 0) {
        EXPECT_FALSE(FileExists(scanFolder + L"\\late.jpg"));
    }
}

TEST_F(MonitorTest, PagesLeftInTheFolderAtTheStartAreNeverTheScansPages)
{
    monitor->StopMonitor();
    Write(L"old1.jpg");
    Write(L"old2.jpg");
    Write(L"retry.jpg");
    // A page waiting for its retry is the controller's; the others are left over.
    controller.unsent = {scanFolder + L"\\retry.jpg"};
    const std::wstring plainFile = MakeTempFolder(L"monitor_before") + L"backup";
    WriteFileBytes(plainFile, "not a folder");
    controller.backupFolder = plainFile;
    monitor->StartMonitor(&controller, scanFolder);
    monitor->StopMonitor();
    EXPECT_EQ(1, controller.backupFailures.load());
    std::vector<std::wstring> left = monitor->GetPagesLeftFromBefore();
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::wstring>{scanFolder + L"\\old1.jpg", scanFolder + L"\\old2.jpg"}), left);
    {
        std::lock_guard<std::mutex> hold(controller.lock);
        std::vector<std::wstring> told = controller.pagesLeftTold;
        std::sort(told.begin(), told.end());
        EXPECT_EQ(left, told) << "the teacher is told of the pages left";
    }

    // Neither a notice of the watch nor the scan's end hands them over...
    EXPECT_EQ(S_OK, Offer(L"old1.jpg"));
    monitor->OnScanEnd();
    EXPECT_EQ(0u, controller.ImageRecordCount());
    // ...but a page written anew under an old name, and a new page, are the scan's.
    Write(L"old2.jpg", kJpegBytes + "written anew");
    Write(L"new.jpg");
    EXPECT_EQ(S_OK, Offer(L"old2.jpg"));
    EXPECT_EQ(S_OK, Offer(L"new.jpg"));
    std::vector<std::wstring> taken;
    for (const ImageSaveRecord& record : controller.Records())
        if (!record.end)
            taken.push_back(record.path);
    EXPECT_EQ((std::vector<std::wstring>{scanFolder + L"\\old2.jpg", scanFolder + L"\\new.jpg"}), taken);
}

TEST_F(MonitorTest, BackupsNeverOverwriteACopy)
{
    monitor->StopMonitor();
    // Two pages of one name in two sub-folders.
    CreateDirectoryW((scanFolder + L"\\a").c_str(), nullptr);
    CreateDirectoryW((scanFolder + L"\\b").c_str(), nullptr);
    const std::string pageA = kJpegBytes + "a", pageB = kJpegBytes + "bb", pageQ = kJpegBytes + "qqq";
    Write(L"a\\p.jpg", pageA);
    Write(L"b\\p.jpg", pageB);
    // Backups of this second and of the next few hold a page of that name already.
    SYSTEMTIME local = {};
    GetLocalTime(&local);
    FILETIME start = {};
    SystemTimeToFileTime(&local, &start);
    const std::string earlier = "a page of an earlier backup";
    for (int second = 0; second < 5; ++second) {
        ULARGE_INTEGER at;
        at.LowPart = start.dwLowDateTime;
        at.HighPart = start.dwHighDateTime;
        at.QuadPart += 10000000ULL * second;
        FILETIME time = {at.LowPart, at.HighPart};
        SYSTEMTIME then = {};
        FileTimeToSystemTime(&time, &then);
        const std::wstring dated = controller.backupFolder + L"\\" + CScanFolderBackup::FolderNameFor(then);
        CreateDirectoryW(dated.c_str(), nullptr);
        WriteFileBytes(dated + L"\\p.jpg", earlier);
    }

    ASSERT_EQ(S_OK, monitor->BackupTaskFiles({scanFolder + L"\\a\\p.jpg", scanFolder + L"\\b\\p.jpg"}));
    // A backup of the whole folder in the same second.
    Write(L"p.jpg", pageQ);
    ASSERT_EQ(S_OK, monitor->BackupScanFolder());

    // Every copy is there, and the two task pages kept their sub-folders.
    std::map<std::string, int> copies;
    bool keptSubFolders = false;
    for (const std::wstring& dated : FolderEntries(controller.backupFolder)) {
        const std::wstring folder = controller.backupFolder + L"\\" + dated;
        for (const wchar_t* below : {L"p.jpg", L"a\\p.jpg", L"b\\p.jpg"})
            if (FileExists(folder + L"\\" + below))
                ++copies[ReadFileBytes(folder + L"\\" + below)];
        keptSubFolders = keptSubFolders || (ReadFileBytes(folder + L"\\a\\p.jpg") == pageA &&
                                            ReadFileBytes(folder + L"\\b\\p.jpg") == pageB);
    }
    EXPECT_EQ(5, copies[earlier]);
    EXPECT_EQ(1, copies[pageA]);
    EXPECT_EQ(1, copies[pageB]);
    EXPECT_EQ(1, copies[pageQ]);
    EXPECT_TRUE(keptSubFolders);
    EXPECT_EQ(0, controller.backupFailures.load());
}

TEST_F(MonitorTest, BackupCopiesIntoADatedFolderAndRemovesWhatItCopiedButUnsentPages)
{
    Write(L"1.jpg");
    Write(L"2.jpg");
    Write(L"4.jpg");
    CreateDirectoryW((scanFolder + L"\\sub").c_str(), nullptr);
    Write(L"sub\\3.jpg");
    // A page that failed and waits for the retry stays where the retry reads it, whatever the
    // letter case of its path.
    controller.unsent = {scanFolder + L"\\4.JPG"};
    ASSERT_EQ(S_OK, monitor->BackupScanFolder());

    EXPECT_EQ(std::vector<std::wstring>{L"4.jpg"}, FolderEntries(scanFolder));
    const std::vector<std::wstring> dated = FolderEntries(controller.backupFolder);
    ASSERT_EQ(1u, dated.size());
    EXPECT_EQ(19u, dated[0].size());
    const std::wstring copy = controller.backupFolder + L"\\" + dated[0];
    EXPECT_EQ(kJpegBytes, ReadFileBytes(copy + L"\\1.jpg"));
    EXPECT_EQ(kJpegBytes, ReadFileBytes(copy + L"\\2.jpg"));
    EXPECT_EQ(kJpegBytes, ReadFileBytes(copy + L"\\sub\\3.jpg"));

    SYSTEMTIME time = {};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = 7;
    time.wMinute = 8;
    time.wSecond = 9;
    EXPECT_EQ(L"2024-03-05-07-08-09", CScanFolderBackup::FolderNameFor(time));
}

TEST_F(MonitorTest, TaskBackupTakesItsOwnPagesAndTheFilesThatAreNoPages)
{
    Write(L"1.jpg");
    Write(L"2.jpg");
    Write(L"3.jpg");  // a page of the next task
    Write(L"4.tmp");  // a page still being written
    Write(L"preview.png");
    ASSERT_EQ(S_OK, monitor->BackupTaskFiles({scanFolder + L"\\1.jpg", scanFolder + L"\\2.jpg"}));

    const std::vector<std::wstring> left = FolderEntries(scanFolder);
    EXPECT_EQ((std::vector<std::wstring>{L"3.jpg", L"4.tmp"}), left);
    const std::vector<std::wstring> dated = FolderEntries(controller.backupFolder);
    ASSERT_EQ(1u, dated.size());
    EXPECT_EQ((std::vector<std::wstring>{L"1.jpg", L"2.jpg", L"preview.png"}),
              FolderEntries(controller.backupFolder + L"\\" + dated[0]));
    EXPECT_EQ(0, controller.backupFailures.load());
}

TEST_F(MonitorTest, FolderStaysWhenThereIsNoSafeBackup)
{
    Write(L"keep.jpg");
    // A plain file where the backup folder should be.
    const std::wstring plainFile = MakeTempFolder(L"monitor_plain") + L"backup";
    WriteFileBytes(plainFile, "not a folder");
    struct Case {
        std::wstring backupFolder;
        HRESULT result;
    };
    const Case cases[] = {
        {L"", S_FALSE},                         // no backup folder known
        {scanFolder + L"\\backups", E_FAIL},    // it would be copied into itself
        {L"Q:\\no_such_drive", E_FAIL},        // the copy goes nowhere, whatever the shell says
        {plainFile, E_FAIL},
    };
    for (const Case& c : cases) {
        CScanFolderBackup whole(scanFolder, c.backupFolder);
        EXPECT_EQ(c.result, whole.Run()) << Utf8(c.backupFolder);
        CScanFolderBackup task(scanFolder, c.backupFolder);
        EXPECT_EQ(c.result, task.RunFiles({scanFolder + L"\\keep.jpg"})) << Utf8(c.backupFolder);
        EXPECT_TRUE(FileExists(scanFolder + L"\\keep.jpg"));
    }
    // The monitor tells the controller, which tells the teacher.
    controller.backupFolder = plainFile;
    EXPECT_EQ(E_FAIL, monitor->BackupTaskFiles({scanFolder + L"\\keep.jpg"}));
    EXPECT_EQ(E_FAIL, monitor->BackupScanFolder());
    EXPECT_EQ(2, controller.backupFailures.load());
    EXPECT_TRUE(FileExists(scanFolder + L"\\keep.jpg"));
    // The monitor's check of the page may hold it a moment: the delete is pending till then.
    DeleteFileW((scanFolder + L"\\keep.jpg").c_str());
    ASSERT_TRUE(WaitUntil([&] { return !FileExists(scanFolder + L"\\keep.jpg"); }, 5000));
    CScanFolderBackup empty(scanFolder, controller.backupFolder);
    EXPECT_EQ(S_FALSE, empty.Run());
}

TEST_F(MonitorTest, ScanFolderSettingKeepsOnlyTheProductFolderName)
{
    monitor->SetConfigFolder(root);
    monitor->SetDesktopFolder(L"C:\\Desk");
    const std::wstring byDefault = L"C:\\Desk\\Ombi阅卷扫描目录";
    EXPECT_EQ(byDefault, monitor->GetScanDirectory());

    monitor->SaveScanDirectory(L"D:\\scans");
    EXPECT_EQ(byDefault, monitor->GetScanDirectory());
    monitor->SaveScanDirectory(L"D:\\考试\\Ombi阅卷扫描目录");
    EXPECT_EQ(L"D:\\考试\\Ombi阅卷扫描目录", monitor->GetScanDirectory());
    monitor->SetConfigFolder(L"");
    monitor->SetDesktopFolder(L"");
}

TEST_F(MonitorTest, WaitTimeComesFromTheSettingsWithAFloor)
{
    const std::wstring settings = ProgramFolder() + L"debugset.ini";
    struct Case {
        const char* value;
        int waitTime;
    };
    const Case cases[] = {{nullptr, 6000}, {"2999", 6000}, {"0", 6000}, {"-5", 6000}, {"3000", 3000}, {"8000", 8000}};
    for (const Case& c : cases) {
        DeleteFileW(settings.c_str());
        if (c.value)
            WriteFileBytes(settings, std::string("[general]\r\nscanner_wait_time=") + c.value + "\r\n");
        monitor->StartTimer();
        EXPECT_EQ(c.waitTime, monitor->GetWaitTime()) << (c.value ? c.value : "no settings");
    }
    monitor->StopTimer();
    DeleteFileW(settings.c_str());
}
