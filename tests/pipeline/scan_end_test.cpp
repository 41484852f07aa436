// How scans end, and what their ends leave: a scan with failed and unpaired pages, pages left in
// the scan folder by a run before, and backups of pages of one name. Each reports what was
// written, what the sheet server took (and how often), what the scanning page showed as failed,
// and the plan each task went into.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "LoopPump.h"
#include "ScanFolderWriter.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "TestFiles.h"
#include "TestText.h"
#include "RoadScanTest.h"
#include "UploadRoad.h"

namespace {

const int kWaitMs = 3000;  // the road's quiet time that ends a scan (stretched by TimeScale)

// What the sheet server took whole into known, open tasks: each page's content by its SHA-256.
struct Delivery {
    int written = 0;
    int received = 0;
    std::map<std::string, int> byContent;
    std::map<std::string, std::set<std::string>> plansOfName;
    int shownFailed = 0;
    std::string tasks;  // "<task> -> <plan>: <pages>" for each task

    std::set<std::string> PlansOf(int page) const
    {
        const auto found = plansOfName.find(ScanPageName(page));
        return found == plansOfName.end() ? std::set<std::string>() : found->second;
    }
    int ReceivedTwice() const
    {
        int twice = 0;
        for (const auto& content : byContent)
            twice += content.second > 1 ? content.second - 1 : 0;
        return twice;
    }
    std::string Describe() const
    {
        return "written " + std::to_string(written) + ", received " + std::to_string(received) + ", received twice " +
               std::to_string(ReceivedTwice()) + ", shown failed " + std::to_string(shownFailed) + "; tasks: " + tasks;
    }
};

Delivery DeliveryOf(const Json::Value& record, int written, int shownFailed)
{
    Delivery delivery;
    delivery.written = written;
    delivery.shownFailed = shownFailed;
    std::map<std::string, std::string> names;  // task -> its pages
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (!zip["complete"].asBool() || zip["closed_task"].asBool() || !zip["known_task"].asBool() ||
            !zip["entries"].isArray())
            continue;
        const std::string task = zip["task_id"].asString();
        const std::string plan = record["sheet"]["tasks"][task]["plan_id"].asString();
        for (const Json::Value& entry : zip["entries"]) {
            ++delivery.received;
            ++delivery.byContent[entry["sha256"].asString()];
            delivery.plansOfName[entry["name"].asString()].insert(plan);
            names[task] += " " + entry["name"].asString();
        }
    }
    for (const auto& task : names)
        delivery.tasks += task.first.substr(0, 8) + " -> " +
                          record["sheet"]["tasks"][task.first]["plan_id"].asString() + ":" + task.second + "; ";
    return delivery;
}

void Report(const char* scenario, const Delivery& delivery)
{
    ::testing::Test::RecordProperty("written", delivery.written);
    ::testing::Test::RecordProperty("received", delivery.received);
    ::testing::Test::RecordProperty("received_twice", delivery.ReceivedTwice());
    ::testing::Test::RecordProperty("shown_failed", delivery.shownFailed);
    ::testing::Test::RecordProperty("tasks", delivery.tasks);
    printf("%s: %s\n", scenario, delivery.Describe().c_str());
}

class ScanEndTest : public RoadScanTest {
protected:
    // Pages drawn beforehand in a folder of their own, so that each appears in the scan folder at
    // once when the test moves it there.
    std::vector<std::wstring> Stage(int firstPage, int pages)
    {
        ScanJob job;
        job.folder = MakeTempFolder(L"pipeline_staged");
        job.firstPage = firstPage;
        job.pages = pages;
        job.pagesPerMinute = 6000;
        job.targetBytes = 60 * 1024;
        CScanFolderWriter writer(job);
        EXPECT_TRUE(writer.Run());
        std::vector<std::wstring> paths;
        for (const ScannedPage& page : writer.Pages())
            paths.push_back(page.path);
        return paths;
    }

    void MoveIn(const std::wstring& staged, const std::wstring& below)
    {
        ASSERT_TRUE(MoveFileW(staged.c_str(), (road->ScanFolder() + L"\\" + below).c_str())) << Utf8(below);
    }

    void SetServerRefusing(bool refusing)
    {
        Json::Value knobs;
        knobs["sheet"]["refuse"] = refusing ? Json::Value(true) : Json::Value();
        road->Simulator().SetKnobs(knobs);
        // Open connections go on; the outage closes them.
        if (refusing)
            road->Simulator().Control("POST", "/sheet/drop");
    }

    // Every task of the scan's plan has had its stop on each channel, and nothing is on its way.
    bool WaitForEveryTaskToEnd(DWORD timeoutMs = 60000)
    {
        return road->PumpUntil(
            [&] {
                record = road->Simulator().Record();
                const std::vector<Json::Value> tasks = road->Tasks(record);
                if (tasks.empty() || !road->Controller()->GetUploadRoad().IsIdle())
                    return false;
                for (const Json::Value& task : tasks)
                    if (task["stops"].asInt() < 3)
                        return false;
                return true;
            },
            timeoutMs, 500);
    }

    // The pages the sheet server has taken whole, by name, over every task of the record.
    bool Received(int firstPage, int pages)
    {
        const std::map<std::string, int> uploads = UploadRoad::PageUploads(road->Simulator().Record());
        for (int page = firstPage; page < firstPage + pages; ++page)
            if (!uploads.count(ScanPageName(page)))
                return false;
        return true;
    }

    Json::Value record;
};

}  // namespace

TEST_F(ScanEndTest, FortyOnePagesWithAFailedPairAndTheLastAloneEndOnTheFailurePanelAndAfterTheRetry)
{
    CUploadController* controller = road->Controller();
    const std::vector<std::wstring> later = Stage(39, 3);
    ASSERT_EQ(3u, later.size());
    ScanJob job;
    job.pages = 38;
    job.pagesPerMinute = 240;
    job.targetBytes = 60 * 1024;
    Scan(job);
    ASSERT_TRUE(road->PumpUntil([&] { return Received(1, 38); }, 120000, 250));

    // The sheet server goes away while the sheet of pages 39 and 40 is sent: it fails.
    SetServerRefusing(true);
    MoveIn(later[0], Wide(ScanPageName(39)));
    MoveIn(later[1], Wide(ScanPageName(40)));
    ASSERT_TRUE(road->PumpUntil([&] { return controller->GetFailedItemCount() == 1; }, 120000, 100));
    SetServerRefusing(false);

    // The last page has no partner. Once the scan is quiet, the teacher gets the failure panel.
    const int panelsBefore = road->FailurePanelRequests();
    MoveIn(later[2], Wide(ScanPageName(41)));
    ScanCounts shown;
    const bool panel = road->PumpUntil(
        [&] {
            shown = controller->GetScanCounts();
            return road->FailurePanelRequests() > panelsBefore;
        },
        10 * kWaitMs, 100);
    ASSERT_TRUE(panel) << "neither the failure panel nor the end after " << 10 * kWaitMs * TimeScale()
                       << " ms: images " << shown.images << ", uploaded " << shown.uploaded << ", failed "
                       << shown.failed;
    EXPECT_EQ(2, shown.failed);
    EXPECT_EQ(shown.failed, shown.images - shown.uploaded);
    EXPECT_TRUE(Received(41, 1));

    // "重试": the failed sheet goes up, and the scan ends on the result page with all 41 pages.
    ASSERT_EQ(S_OK, controller->PostRetryFailedUploads());
    ASSERT_TRUE(WaitForEveryTaskToEnd()) << record.toStyledString();
    const Delivery delivery = DeliveryOf(record, 41, shown.failed);
    Report("41 pages, one failed pair, the last alone", delivery);
    EXPECT_EQ(41, delivery.received) << delivery.Describe();
    EXPECT_EQ(0, delivery.ReceivedTwice()) << delivery.Describe();
    for (int page = 1; page <= 41; ++page)
        EXPECT_EQ(1u, delivery.PlansOf(page).size()) << page;
    ASSERT_TRUE(road->FinishScan());
    int uploaded = 0;
    bool shownOnResult = false;
    for (const CUploadRoad::FinishedTask& task : controller->GetUploadRoad().FinishedTasks()) {
        if (task.accessUrl.find(road->PlanId()) == std::wstring::npos)
            continue;
        uploaded += task.uploaded;
        shownOnResult = shownOnResult || (!task.retired && task.uploaded > 0);
    }
    EXPECT_EQ(41, uploaded);
    EXPECT_TRUE(shownOnResult);
    EXPECT_EQ(0u, controller->GetFailedItemCount());
}

namespace {

// The run before, in a process of its own: pages 1 to 4 into the scan folder under root, backed up
// to backupFolder. The plan it uploaded into, or empty when it failed.
std::wstring RunBefore(const std::wstring& root, const std::wstring& backupFolder)
{
    const std::wstring planFile = root + L"plan_of_the_run_before";
    // Without the root's closing "\", which would escape the quote after it.
    std::wstring commandLine = L"\"" + ProgramFolder() + L"pipeline_run_child.exe\" \"" +
                               root.substr(0, root.size() - 1) + L"\" \"" + backupFolder + L"\" \"" + planFile + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "the run before did not start";
        return std::wstring();
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, 300000 * TimeScale());
    DWORD exitCode = 0;
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, exitCode) << "the run before ended with " << exitCode;
    return Wide(ReadFileBytes(planFile));
}

}  // namespace

TEST_F(ScanEndTest, PagesThatTheRunBeforeCouldNotBackUpAreNeverUploadedAgain)
{
    struct Case {
        const char* name;
        std::function<std::wstring(const std::wstring& root)> backupFolder;
    };
    const Case cases[] = {
        {"a plain file where the backup folder should be",
         [](const std::wstring& root) {
             WriteFileBytes(root + L"backup_file", "not a folder");
             return root + L"backup_file";
         }},
        {"a backup folder inside the scan folder", [](const std::wstring& root) { return root + L"Ombi阅卷扫描目录\\backup"; }},
    };
    CScannerMonitorController* monitor = CScannerMonitorController::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(road->FinishScan());
        road->Simulator().Reset();
        const std::wstring root = MakeTempFolder(L"pipeline_run_before");
        const std::wstring backupFolder = c.backupFolder(root);
        const std::wstring planBefore = RunBefore(root, backupFolder);
        ASSERT_FALSE(planBefore.empty());
        ASSERT_TRUE(Received(1, 4));

        // This run's scan in the same folder: its start cannot back the old pages up either. The
        // teacher is told what was left; the old pages are not this scan's.
        road->BeginScanIn(root, backupFolder);
        EXPECT_TRUE(road->PumpUntil([&] { return monitor->GetPagesLeftFromBefore().size() == 4; }, 10000))
            << monitor->GetPagesLeftFromBefore().size();
        ScanJob second;
        second.firstPage = 5;
        second.pages = 4;
        second.pagesPerMinute = 240;
        second.targetBytes = 60 * 1024;
        Scan(second);
        ASSERT_TRUE(WaitForEveryTaskToEnd()) << record.toStyledString();

        const Delivery delivery = DeliveryOf(record, 8, road->Controller()->GetScanCounts().failed);
        Report(c.name, delivery);
        EXPECT_EQ(8, delivery.received) << delivery.Describe();
        EXPECT_EQ(0, delivery.ReceivedTwice()) << delivery.Describe();
        for (int page = 1; page <= 8; ++page)
            EXPECT_EQ(std::set<std::string>{Utf8(page <= 4 ? planBefore : road->PlanId())}, delivery.PlansOf(page))
                << page;
        // Nothing could be backed up: all eight pages are still there.
        EXPECT_EQ(8u, road->ScanFolderFiles().size());
    }
}

TEST_F(ScanEndTest, PagesOfOneNameInTwoSubFoldersAreBothBackedUp)
{
    const std::vector<std::wstring> staged = Stage(1, 4);
    ASSERT_EQ(4u, staged.size());
    const std::wstring below[] = {L"a\\scan_0001.jpg", L"a\\scan_0002.jpg", L"b\\scan_0001.jpg", L"b\\scan_0002.jpg"};
    std::map<std::wstring, std::string> written;
    CreateDirectoryW((road->ScanFolder() + L"\\a").c_str(), nullptr);
    CreateDirectoryW((road->ScanFolder() + L"\\b").c_str(), nullptr);
    for (int i = 0; i < 4; ++i) {
        written[below[i]] = ReadFileBytes(staged[i]);
        MoveIn(staged[i], below[i]);
        road->Pump(300);
    }
    ASSERT_TRUE(WaitForEveryTaskToEnd()) << record.toStyledString();
    ASSERT_TRUE(road->FinishScan());

    const Delivery delivery = DeliveryOf(record, 4, road->Controller()->GetScanCounts().failed);
    Report("pages of one name in two sub-folders", delivery);
    EXPECT_EQ(4, delivery.received) << delivery.Describe();
    EXPECT_EQ(0, delivery.ReceivedTwice()) << delivery.Describe();

    // The backup keeps each page in its sub-folder, under the dated folder of the task.
    const std::map<std::wstring, std::string> backedUp = road->BackedUpContents();
    EXPECT_EQ(4u, backedUp.size());
    for (const auto& page : written) {
        bool found = false;
        for (const auto& copy : backedUp) {
            const std::wstring& path = copy.first;
            if (path.size() > page.first.size() &&
                path.compare(path.size() - page.first.size() - 1, std::wstring::npos, L"\\" + page.first) == 0) {
                found = true;
                EXPECT_TRUE(copy.second == page.second) << Utf8(path);
            }
        }
        EXPECT_TRUE(found) << Utf8(page.first) << " has no copy";
    }
    EXPECT_TRUE(road->ScanFolderFiles().empty());
}
