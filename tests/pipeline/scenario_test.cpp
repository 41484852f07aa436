// Scans carried from the scanner stand-in's files to the simulator's sheet server by the
// controller and the real client library.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScanFolderWriter.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UploadRoad.h"

namespace {

std::string PageName(int page)
{
    char name[32];
    snprintf(name, sizeof(name), "scan_%04d.jpg", page);
    return name;
}

std::set<std::string> Sheet(int first, int second) { return {PageName(first), PageName(second)}; }

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        road = &UploadRoad::Start("PIPELINE_SIM_PORTS");
        road->Simulator().Reset();
        road->BeginScan();
    }

    // Writes the pages on a thread of its own while the UI loop runs.
    void Scan(ScanJob job)
    {
        job.folder = road->ScanFolder() + L"\\";
        std::atomic<bool> done{false};
        bool scanned = false;
        std::thread writer([job, &done, &scanned] {
            CScanFolderWriter scanner(job);
            scanned = scanner.Run();
            done = true;
        });
        road->PumpUntil([&] { return done.load(); }, 600000, 50);
        writer.join();
        ASSERT_TRUE(scanned);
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
            files.insert(Wide(PageName(page)));
        return files;
    }

    UploadRoad* road = nullptr;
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

    // The acknowledgements end the scan once: the folder is backed up and emptied.
    EXPECT_TRUE(road->PumpUntil([&] { return road->ScanFolderFiles().empty(); }, 10000));
    std::set<std::wstring> expected = PageFiles(6);
    expected.insert(L"preview.png");
    expected.insert(L"driver.tmp");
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
    EXPECT_EQ(std::set<std::string>{PageName(3)}, zips[1]);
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
        expected.insert(PageName(page));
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
    CUIImp* controller = road->Controller();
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
