// Scans carried from the scanner stand-in's files to the simulator's sheet server by the
// controller and the real client library.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "LoopPump.h"
#include "ScanFolderWriter.h"
#include "TestFiles.h"
#include "TestText.h"
#include "RoadScanTest.h"
#include "UploadRoad.h"

namespace {

std::set<std::string> Sheet(int first, int second) { return {ScanPageName(first), ScanPageName(second)}; }


class ScenarioTest : public RoadScanTest {
protected:
    // Four pages whose task's first stop is answered only after 6 s; returns once that stop is
    // on its way.
    ScanJob ScanFourPagesWithALateStop()
    {
        Json::Value knobs;
        // Not stretched: the answer must come within the channels' 10 s receive.
        knobs["sheet"]["stop_reply_delay"] = 6;
        knobs["sheet"]["times"] = 1;
        road->Simulator().SetKnobs(knobs);
        ScanJob first;
        first.pages = 4;
        first.pagesPerMinute = 240;
        first.targetBytes = 60 * 1024;
        Scan(first);
        EXPECT_TRUE(road->PumpUntil([&] { return road->Simulator().Record()["sheet"]["stops"].size() > 0; }, 30000, 100));
        return first;
    }

    // Runs until the task has had its stop on every channel.
    bool WaitForTheEnd(DWORD timeoutMs = 60000)
    {
        return road->PumpUntil(
            [&] {
                record = road->Simulator().Record();
                const Json::Value task = road->Task(record);
                return !task.isNull() && task["stops"].asInt() >= 3;
            },
            timeoutMs, 500);
    }

    std::set<std::string> AllUploadedPages() const
    {
        std::set<std::string> pages;
        for (const std::set<std::string>& zip : road->ZipContents(record))
            pages.insert(zip.begin(), zip.end());
        return pages;
    }

    std::set<std::wstring> PageFiles(int pages) const
    {
        std::set<std::wstring> files;
        for (int page = 1; page <= pages; ++page)
            files.insert(Wide(ScanPageName(page)));
        return files;
    }

    Json::Value record;
};

}  // namespace

TEST_F(ScenarioTest, PagesArriveAsSheetsAndTheEndStopsEveryChannelAndEmptiesTheFolder)
{
    ScanJob job;
    job.pages = 6;
    job.pagesPerMinute = 120;
    job.targetBytes = 60 * 1024;
    // Other files of the scanner's software and of the teacher are not sheets.
    WriteFileBytes(road->ScanFolder() + L"\\preview.png", "not a sheet");
    WriteFileBytes(road->ScanFolder() + L"\\driver.tmp", "scratch");
    Scan(job);
    ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

    // Each zip holds one sheet, the front and back written one after the other.
    const std::vector<std::set<std::string>> zips = road->ZipContents(record);
    ASSERT_EQ(3u, zips.size()) << record.toStyledString();
    EXPECT_EQ(Sheet(1, 2), zips[0]);
    EXPECT_EQ(Sheet(3, 4), zips[1]);
    EXPECT_EQ(Sheet(5, 6), zips[2]);

    // Sheet 1 waits in line on the first channel; after it, sheet 2 (even) stays on the first
    // channel and sheet 3 goes to the third.
    const Json::Value task = road->Task(record);
    std::vector<int> connections;
    for (const Json::Value& zip : record["sheet"]["zips"])
        if (zip["task_id"] == task["task_id"] && zip["complete"].asBool())
            connections.push_back(zip["connection"].asInt());
    ASSERT_EQ(3u, connections.size());
    EXPECT_EQ(connections[0], connections[1]);
    EXPECT_NE(connections[0], connections[2]);
    EXPECT_EQ(3, task["stops"].asInt());

    // The acknowledgements end the task once: its pages and the files that are no pages are backed
    // up and leave the folder; a temporary file may be the next page being written, and stays.
    const std::vector<std::wstring> scratchOnly{L"driver.tmp"};
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles() == scratchOnly; }, 10000));
    std::set<std::wstring> expected = PageFiles(6);
    expected.insert(L"preview.png");
    EXPECT_EQ(expected, road->BackedUpFiles());
    EXPECT_EQ(0, road->Controller()->GetScanCounts().images);
    EXPECT_TRUE(road->Controller()->GetTaskId().empty());
}

TEST_F(ScenarioTest, PagesWrittenInPiecesAreTakenOnceComplete)
{
    ScanJob job;
    job.pages = 4;
    job.pagesPerMinute = 120;
    job.delivery = ScanDelivery::WriteInPieces;
    job.pieces = 4;
    job.piecePauseMs = 150;
    job.targetBytes = 60 * 1024;
    Scan(job);
    ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

    const std::vector<std::set<std::string>> zips = road->ZipContents(record);
    ASSERT_EQ(2u, zips.size()) << record.toStyledString();
    EXPECT_EQ(Sheet(1, 2), zips[0]);
    EXPECT_EQ(Sheet(3, 4), zips[1]);
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ(PageFiles(4), road->BackedUpFiles());
}

TEST_F(ScenarioTest, AnOddPageAtTheEndGoesUpOnItsOwn)
{
    ScanJob job;
    job.pages = 3;
    job.pagesPerMinute = 120;
    job.targetBytes = 60 * 1024;
    Scan(job);
    ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

    const std::vector<std::set<std::string>> zips = road->ZipContents(record);
    ASSERT_EQ(2u, zips.size()) << record.toStyledString();
    EXPECT_EQ(Sheet(1, 2), zips[0]);
    EXPECT_EQ(std::set<std::string>{ScanPageName(3)}, zips[1]);
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ(PageFiles(3), road->BackedUpFiles());
}

TEST_F(ScenarioTest, ConnectionsCutMidZipAreRetriedWithoutLosingASheet)
{
    // The server drops a connection after 40 KB, twice.
    Json::Value knobs;
    knobs["sheet"]["close_after_bytes"] = 40 * 1024;
    knobs["sheet"]["times"] = 2;
    road->Simulator().SetKnobs(knobs);

    ScanJob job;
    job.pages = 6;
    job.pagesPerMinute = 120;
    job.targetBytes = 60 * 1024;
    Scan(job);
    ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

    EXPECT_EQ(road->Task(record)["stops"].asInt(), 3);
    std::set<std::string> expected;
    for (int page = 1; page <= 6; ++page)
        expected.insert(ScanPageName(page));
    EXPECT_EQ(expected, AllUploadedPages());
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ(PageFiles(6), road->BackedUpFiles());
}

TEST_F(ScenarioTest, SheetsThatFailedWaitForTheRetryAndTheScanEndsAfterIt)
{
    Json::Value refuse;
    refuse["sheet"]["refuse"] = true;
    road->Simulator().SetKnobs(refuse);

    ScanJob job;
    job.pages = 4;
    job.pagesPerMinute = 240;
    job.targetBytes = 60 * 1024;
    Scan(job);
    CUploadController* controller = road->Controller();
    ASSERT_TRUE(road->PumpUntil([&] { return controller->GetFailedItemCount() == 2; }, 60000));
    const ScanCounts failed = controller->GetScanCounts();
    EXPECT_EQ(4, failed.images);
    EXPECT_EQ(0, failed.uploaded);
    EXPECT_EQ(4, failed.failed);

    // Every sheet failed: the scan does not end, and the folder keeps the pages.
    road->Pump(4000);
    EXPECT_TRUE(road->Task(road->Simulator().Record()).isNull());
    EXPECT_EQ(4u, road->ScanFolderFiles().size());

    Json::Value accept;
    accept["sheet"]["refuse"] = Json::Value();
    road->Simulator().SetKnobs(accept);
    ASSERT_EQ(S_OK, controller->PostRetryFailedUploads());
    ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

    const std::vector<std::set<std::string>> zips = road->ZipContents(record);
    ASSERT_EQ(2u, zips.size()) << record.toStyledString();
    EXPECT_EQ(Sheet(1, 2), zips[0]);
    EXPECT_EQ(Sheet(3, 4), zips[1]);
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ(PageFiles(4), road->BackedUpFiles());
}

namespace {

// What a run wrote, what the server took whole into which task, what failed, what went up twice.
struct Tally {
    int written = 0;
    std::map<std::string, int> uploads;  // page -> accepted whole zips holding it
    int refused = 0;                     // whole zips the server refused (closed or unknown task)
    size_t failedItems = 0;

    int UploadedTwice() const
    {
        int twice = 0;
        for (const auto& page : uploads)
            twice += page.second > 1 ? 1 : 0;
        return twice;
    }
    int Lost(int firstPage, int pages) const
    {
        int lost = 0;
        for (int page = firstPage; page < firstPage + pages; ++page)
            lost += uploads.count(ScanPageName(page)) ? 0 : 1;
        return lost;
    }
};

Tally TallyOf(const Json::Value& record, int written, CUploadController* controller)
{
    Tally tally;
    tally.written = written;
    tally.uploads = UploadRoad::PageUploads(record);
    tally.refused = UploadRoad::RefusedZips(record);
    tally.failedItems = controller->GetFailedItemCount();
    return tally;
}

std::string Describe(const Tally& tally)
{
    std::string text = "written " + std::to_string(tally.written) + ", uploaded";
    for (const auto& page : tally.uploads)
        text += " " + page.first + "x" + std::to_string(page.second);
    return text + ", refused " + std::to_string(tally.refused) + ", failed items " + std::to_string(tally.failedItems);
}

}  // namespace

TEST_F(ScenarioTest, PagesWrittenWhileTheEndIsOnItsWayGoToANewTaskOfTheirOwn)
{
    // The road keeps the tasks of earlier scenarios too: only this scan's count.
    const size_t finishedBefore = road->Controller()->GetUploadRoad().FinishedTasks().size();
    // The first stop's answer takes 6 s; two pages are written meanwhile.
    const ScanJob first = ScanFourPagesWithALateStop();
    ScanJob second = first;
    second.firstPage = 5;
    second.pages = 2;
    Scan(second);

    ASSERT_TRUE(road->PumpUntil(
        [&] {
            record = road->Simulator().Record();
            const std::vector<Json::Value> tasks = road->Tasks(record);
            return tasks.size() == 2 && tasks[1]["stops"].asInt() >= 3;
        },
        60000, 500))
        << record.toStyledString();

    const std::vector<Json::Value> tasks = road->Tasks(record);
    EXPECT_EQ((std::vector<std::set<std::string>>{Sheet(1, 2), Sheet(3, 4)}), UploadRoad::ZipContentsOf(record, tasks[0]));
    EXPECT_EQ((std::vector<std::set<std::string>>{Sheet(5, 6)}), UploadRoad::ZipContentsOf(record, tasks[1]));
    EXPECT_EQ(3, tasks[0]["stops"].asInt());
    // Every stop named a task the server knew: none went out with an empty task id.
    for (const Json::Value& stop : record["sheet"]["stops"])
        EXPECT_TRUE(stop["known_task"].asBool()) << stop.toStyledString();

    const Tally tally = TallyOf(record, 6, road->Controller());
    EXPECT_EQ(0, tally.Lost(1, 6)) << Describe(tally);
    EXPECT_EQ(0, tally.UploadedTwice()) << Describe(tally);
    EXPECT_EQ(0, tally.refused) << Describe(tally);
    EXPECT_EQ(0u, tally.failedItems);

    // The result page counts each task's own sheets, and each backup takes its own pages.
    ASSERT_TRUE(road->PumpUntil(
        [&] { return road->Controller()->GetUploadRoad().FinishedTasks().size() >= finishedBefore + 2; }, 10000));
    const std::vector<CUploadRoad::FinishedTask> finished = road->Controller()->GetUploadRoad().FinishedTasks();
    // The second task may well end before the first, whose stop is answered late.
    const std::multiset<int> counts = {finished[finished.size() - 2].uploaded, finished.back().uploaded};
    EXPECT_EQ((std::multiset<int>{2, 4}), counts);
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ(PageFiles(6), road->BackedUpFiles());
    EXPECT_EQ(0, road->Controller()->GetUploadState());
}

TEST_F(ScenarioTest, AFailedBackupIsReportedAndTheNextScanUploadsNoPageTwice)
{
    struct Case {
        const char* name;
        std::function<std::wstring(const std::wstring& scanFolder)> backupFolder;
    };
    const Case cases[] = {
        {"a plain file where the backup folder should be",
         [](const std::wstring& scanFolder) {
             const std::wstring file = scanFolder + L"_backup_file";
             WriteFileBytes(file, "not a folder");
             return file;
         }},
        {"a backup folder inside the scan folder",
         [](const std::wstring& scanFolder) { return scanFolder + L"\\backup"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        road->Simulator().Reset();
        road->BeginScan();
        CUploadController* controller = road->Controller();
        const int failuresBefore = controller->GetBackupFailureCount();
        road->SetBackupFolder(c.backupFolder(road->ScanFolder()));

        ScanJob first;
        first.pages = 4;
        first.pagesPerMinute = 240;
        first.targetBytes = 60 * 1024;
        Scan(first);
        ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();
        // The failure is reported, and the pages stay where they were.
        ASSERT_TRUE(road->PumpUntil([&] { return controller->GetBackupFailureCount() > failuresBefore; }, 10000));
        EXPECT_EQ(4u, road->ScanFolderFiles().size());

        // The next scan in the same folder: the old pages are not offered again.
        road->NextScan();
        ScanJob second = first;
        second.firstPage = 5;
        Scan(second);
        ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

        const std::vector<Json::Value> tasks = road->Tasks(record);
        ASSERT_EQ(1u, tasks.size()) << record.toStyledString();
        EXPECT_EQ((std::vector<std::set<std::string>>{Sheet(5, 6), Sheet(7, 8)}),
                  UploadRoad::ZipContentsOf(record, tasks[0]));
        const Tally tally = TallyOf(record, 8, controller);
        EXPECT_EQ(0, tally.Lost(1, 8)) << Describe(tally);
        EXPECT_EQ(0, tally.UploadedTwice()) << Describe(tally);
        EXPECT_EQ(0, tally.refused) << Describe(tally);
        EXPECT_EQ(0u, tally.failedItems);
        // One start per scan: a scan has exactly one task.
        EXPECT_EQ(2u, record["sheet"]["starts"].size());
        ASSERT_TRUE(road->PumpUntil([&] { return controller->GetBackupFailureCount() >= failuresBefore + 3; }, 10000));
        EXPECT_EQ(4, controller->GetUploadRoad().FinishedTasks().back().uploaded);
        EXPECT_EQ(8u, road->ScanFolderFiles().size());
    }
}

TEST_F(ScenarioTest, OneStalledChannelDoesNotHoldUpTheOtherTwo)
{
    // Fresh connections, so that the channels connect in their order: the second channel's
    // connection stalls at its first zip.
    road->Controller()->PostCloseConnections();
    ASSERT_TRUE(road->PumpUntil(
        [&] { return road->Simulator().SheetConnectionsClosed(); }, 10000))
        << "the connections of before are still open";
    Json::Value knobs;
    knobs["sheet"]["stall_connection"] = 2;
    road->Simulator().SetKnobs(knobs);
    road->BeginScan();

    // Sheet 5 goes to the second channel and stalls; sheet 7 waits behind it on the same thread.
    ScanJob job;
    job.pages = 20;
    job.pagesPerMinute = 120;
    job.targetBytes = 60 * 1024;
    Scan(job);
    // Everything but those two sheets arrives while the stall lasts.
    const bool othersArrived = road->PumpUntil(
        [&] {
            record = road->Simulator().Record();
            return UploadRoad::PageUploads(record).size() >= 16;
        },
        30000, 250);
    Json::Value stallFault;
    for (const Json::Value& fault : record["faults"])
        if (fault["fault"].asString() == "stall_connection")
            stallFault = fault;
    EXPECT_TRUE(othersArrived) << Describe(TallyOf(record, 20, road->Controller()));
    ASSERT_FALSE(stallFault.isNull()) << record.toStyledString();
    int zipsDuringTheStall = 0;
    for (const Json::Value& zip : record["sheet"]["zips"])
        zipsDuringTheStall += zip["complete"].asBool() && zip["t"].asDouble() > stallFault["t"].asDouble() ? 1 : 0;
    // Sheets 6, 8, 9 and 10 on the other two channels.
    EXPECT_GE(zipsDuringTheStall, 4);
    printf("during the stall: %d pages up, %d zips after the stall began\n",
           static_cast<int>(UploadRoad::PageUploads(record).size()), zipsDuringTheStall);

    // The stall ends; what failed is retried, and the scan ends with every sheet once.
    knobs["sheet"]["stall_connection"] = Json::Value();
    road->Simulator().SetKnobs(knobs);
    CUploadController* controller = road->Controller();
    const bool ended = road->PumpUntil(
        [&] {
            const ScanCounts counts = controller->GetScanCounts();
            if (counts.failed > 0 && counts.failed == counts.images - counts.uploaded)
                controller->PostRetryFailedUploads();
            record = road->Simulator().Record();
            const Json::Value task = road->Task(record);
            return !task.isNull() && task["stops"].asInt() >= 3;
        },
        120000, 500);
    const Tally tally = TallyOf(record, 20, controller);
    ASSERT_TRUE(ended) << Describe(tally);
    EXPECT_EQ(0, tally.Lost(1, 20)) << Describe(tally);
    EXPECT_EQ(0, tally.UploadedTwice()) << Describe(tally);
    EXPECT_EQ(0, tally.refused) << Describe(tally);
    EXPECT_EQ(0u, tally.failedItems);
    EXPECT_EQ(1u, road->Tasks(record).size());
}

TEST_F(ScenarioTest, ASheetThatFailsAsTheResultPageResetsWaitsForTheRetryAndGoesUpOnce)
{
    // The first task's stop is answered late; two pages are written meanwhile and start the next
    // task, whose item goes out once the stop is through.
    const ScanJob first = ScanFourPagesWithALateStop();
    CUploadController* controller = road->Controller();
    CUploadRoad& upload = controller->GetUploadRoad();
    // Counted before the next pages are written: on a busy machine the first task may end while
    // they are.
    const size_t finishedBefore = upload.FinishedTasks().size();
    // From now on every start of a task is answered slowly and cut short: the next task's item
    // fails, each attempt taking a while.
    Json::Value failStarts;
    failStarts["sheet"]["short_start_reply"] = 2;
    failStarts["sheet"]["reply_delay"] = 0.1;
    road->Simulator().SetKnobs(failStarts);
    ScanJob second = first;
    second.firstPage = 5;
    second.pages = 2;
    Scan(second);

    // The first task ends; the result page resets the upload at once, as the window does, while
    // the next task's item is on its way.
    bool onItsWay = false;
    ASSERT_TRUE(road->PumpUntil(
        [&] {
            if (upload.FinishedTasks().size() == finishedBefore)
                return false;
            onItsWay = controller->GetFailedItemCount() == 0;
            controller->ResetUpload(UploadReset::kNothing);
            return true;
        },
        120000, 20));
    EXPECT_TRUE(onItsWay);
    // The failed sheet stays offered for the retry.
    ASSERT_TRUE(road->PumpUntil([&] { return controller->GetFailedItemCount() == 1; }, 60000)) << "given up";
    const std::vector<std::wstring> notUploaded = upload.PagesNotUploaded();
    EXPECT_EQ(2u, notUploaded.size());

    // The teacher starts the next scan in the same folder: its start backs the folder up, but the
    // sheet waiting for the retry stays where the retry reads it.
    const std::wstring firstPlan = road->PlanId();
    road->NextScan();
    std::vector<std::wstring> left = road->ScanFolderFiles();
    EXPECT_EQ((std::vector<std::wstring>{Wide(ScanPageName(5)), Wide(ScanPageName(6))}), left);
    EXPECT_EQ(1u, controller->GetFailedItemCount());

    // The server answers again. The next scan's sheet goes up, and "重试" is pressed while that
    // scan's stop waits for its answer: the waiting sheet goes up into its own task, once.
    Json::Value knobsNow;
    knobsNow["sheet"]["short_start_reply"] = Json::Value();
    knobsNow["sheet"]["reply_delay"] = Json::Value();
    knobsNow["sheet"]["stop_reply_delay"] = 4;
    knobsNow["sheet"]["times"] = 1;
    road->Simulator().SetKnobs(knobsNow);
    ScanJob third = first;
    third.firstPage = 7;
    third.pages = 2;
    Scan(third);
    ASSERT_TRUE(road->PumpUntil(
        [&] {
            record = road->Simulator().Record();
            const Json::Value task = road->Task(record);
            for (const Json::Value& stop : record["sheet"]["stops"])
                if (!task.isNull() && stop["task_id"] == task["task_id"])
                    return true;
            return false;
        },
        30000, 100))
        << record.toStyledString();
    ASSERT_EQ(S_OK, controller->PostRetryFailedUploads());
    std::vector<Json::Value> tasks;
    ASSERT_TRUE(road->PumpUntil(
        [&] {
            record = road->Simulator().Record();
            // The starts whose answers were cut short left task ids that took nothing.
            tasks.clear();
            for (const Json::Value& task : UploadRoad::TasksOfPlan(record, firstPlan))
                if (task["stops"].asInt() > 0 || !UploadRoad::ZipContentsOf(record, task).empty())
                    tasks.push_back(task);
            const Json::Value next = road->Task(record);
            return tasks.size() == 2 && tasks[1]["stops"].asInt() >= 3 && !next.isNull() &&
                   next["stops"].asInt() >= 3;
        },
        60000, 500))
        << record.toStyledString();
    EXPECT_EQ((std::vector<std::set<std::string>>{Sheet(1, 2), Sheet(3, 4)}), UploadRoad::ZipContentsOf(record, tasks[0]));
    EXPECT_EQ((std::vector<std::set<std::string>>{Sheet(5, 6)}), UploadRoad::ZipContentsOf(record, tasks[1]));
    EXPECT_EQ((std::vector<std::set<std::string>>{Sheet(7, 8)}), road->ZipContents(record));
    EXPECT_EQ(1u, road->Tasks(record).size());
    const Tally tally = TallyOf(record, 8, controller);
    EXPECT_EQ(0, tally.Lost(1, 8)) << Describe(tally);
    EXPECT_EQ(0, tally.UploadedTwice()) << Describe(tally);
    EXPECT_EQ(0, tally.refused) << Describe(tally);
    EXPECT_EQ(0u, tally.failedItems);
    EXPECT_TRUE(upload.PagesNotUploaded().empty());
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ(PageFiles(8), road->BackedUpFiles());
    printf("reset with the item %s: %s; tasks of the first plan: %d\n", onItsWay ? "on its way" : "failed already",
           Describe(tally).c_str(), static_cast<int>(tasks.size()));
}

namespace {

// Real pages under the given names in a new folder (named with a "." so that its name is tested
// too), and any other files as they are.
std::wstring ImportFolder(const std::wstring& name, const std::vector<std::wstring>& pictures,
                          const std::map<std::wstring, std::string>& others = {})
{
    const std::wstring folder = MakeTempFolder(name) + L"photos.v1";
    CreateDirectoryW(folder.c_str(), nullptr);
    ScanJob job;
    job.folder = folder + L"\\";
    job.prefix = L"drawn_";
    job.pages = static_cast<int>(pictures.size());
    job.pagesPerMinute = 6000;
    job.targetBytes = 60 * 1024;
    CScanFolderWriter writer(job);
    EXPECT_TRUE(writer.Run());
    for (size_t i = 0; i < pictures.size() && i < writer.Pages().size(); ++i)
        MoveFileW(writer.Pages()[i].path.c_str(), (folder + L"\\" + pictures[i]).c_str());
    for (const auto& other : others)
        WriteFileBytes(folder + L"\\" + other.first, other.second);
    return folder;
}

// Every page the server took whole for this scan's plan, over all of its tasks.
std::multiset<std::string> PlanPages(UploadRoad& road, const Json::Value& record)
{
    std::multiset<std::string> pages;
    for (const Json::Value& task : road.Tasks(record))
        for (const std::set<std::string>& zip : UploadRoad::ZipContentsOf(record, task))
            pages.insert(zip.begin(), zip.end());
    return pages;
}

}  // namespace

TEST_F(ScenarioTest, AnImportedFolderGivesTheRunningScanItsTwoJpegsOnly)
{
    const std::wstring folder =
        ImportFolder(L"pipeline_import", {L"a.JPG", L"b.jpeg", L"c.png"}, {{L"d", "no extension"}});
    ASSERT_EQ(S_OK, road->Controller()->ImportImageFolder(folder));
    ASSERT_TRUE(WaitForTheEnd()) << record.toStyledString();

    EXPECT_EQ((std::vector<std::set<std::string>>{{"a.JPG", "b.jpeg"}}), road->ZipContents(record));
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    EXPECT_EQ((std::set<std::wstring>{L"a.JPG", L"b.jpeg"}), road->BackedUpFiles());
    // The picked folder keeps its files.
    EXPECT_TRUE(FileExists(folder + L"\\a.JPG"));
    EXPECT_TRUE(FileExists(folder + L"\\c.png"));
}

TEST_F(ScenarioTest, TwoImportsInARowAreBothUploadedEvenUnderTheSameNames)
{
    const std::wstring first = ImportFolder(L"pipeline_import_first", {L"p1.jpg", L"p2.jpg"});
    const std::wstring second = ImportFolder(L"pipeline_import_second", {L"p1.jpg", L"p2.jpg"});
    CUploadController* controller = road->Controller();
    ASSERT_EQ(S_OK, controller->ImportImageFolder(first));
    ASSERT_EQ(S_OK, controller->ImportImageFolder(second));

    // Four pages, whatever the tasks they fall into; the second import's pages never replace
    // the first's while those may be on their way.
    ASSERT_TRUE(road->PumpUntil(
        [&] {
            record = road->Simulator().Record();
            if (PlanPages(*road, record).size() < 4)
                return false;
            for (const Json::Value& task : road->Tasks(record))
                if (task["stops"].asInt() < 3)
                    return false;
            return true;
        },
        60000, 500))
        << record.toStyledString();
    const std::multiset<std::string> pages = PlanPages(*road, record);
    EXPECT_EQ(4u, pages.size());
    // Under its own name, or the next free one when the first import's page still lay there.
    EXPECT_EQ(2u, pages.count("p1.jpg") + pages.count("p1(1).jpg"));
    EXPECT_EQ(2u, pages.count("p2.jpg") + pages.count("p2(1).jpg"));
    EXPECT_EQ(0, UploadRoad::RefusedZips(record));
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
}
