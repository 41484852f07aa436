// The import of a picked folder into the watched scan folder when the picked folder is the scan
// folder itself under another spelling, and the half-made copies an exit leaves behind: on their
// own, and with the controller, the real client library and the simulator's sheet server.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "FolderSpellings.h"
#include "ImageImport/FolderIdentity.h"
#include "ImageImport/ImageFolderImporter.h"
#include "ScanWriting.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UploadRoad.h"

namespace {

std::wstring WithoutTrailingSlash(std::wstring folder)
{
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

void PrintNotMade(const FolderSpellings& spellings)
{
    for (const std::string& reason : spellings.NotMade())
        printf("spelling not made here: %s\n", reason.c_str());
}

}  // namespace

TEST(FolderIdentity, EverySpellingOfTheScanFolderIsThatFolderAndIsNeverImportedIntoIt)
{
    const std::wstring root = MakeTempFolder(L"import_identity");
    const std::wstring scan = root + L"Ombi阅卷扫描目录";
    const std::wstring sibling = root + L"Ombi阅卷扫描目录2";
    CreateDirectoryW(scan.c_str(), nullptr);
    CreateDirectoryW(sibling.c_str(), nullptr);
    CreateDirectoryW((scan + L"\\inner").c_str(), nullptr);
    WriteFileBytes(scan + L"\\page.jpg", "a page of the scan");
    WriteFileBytes(sibling + L"\\page.jpg", "a page elsewhere");
    {
        FolderSpellings spellings(scan);
        PrintNotMade(spellings);
        for (const FolderSpellings::Spelling& spelling : spellings.Made()) {
            SCOPED_TRACE(spelling.kind + ": " + Utf8(spelling.path));
            EXPECT_TRUE(CFolderIdentity::IsSameFolder(spelling.path, scan));
            CImageFolderImporter::Result result;
            EXPECT_EQ(E_INVALIDARG, CImageFolderImporter::CopyImages(spelling.path, scan, &result));
            EXPECT_EQ(std::vector<std::wstring>{L"page.jpg"}, FilesIn(WithoutTrailingSlash(scan) + L"\\"));
        }
    }
    // Other folders stay other folders, also when one cannot be opened.
    for (const std::wstring& other : {sibling, WithoutTrailingSlash(root), scan + L"\\inner", root + L"gone"}) {
        SCOPED_TRACE(Utf8(other));
        EXPECT_FALSE(CFolderIdentity::IsSameFolder(other, scan));
    }
    CImageFolderImporter::Result result;
    EXPECT_EQ(S_OK, CImageFolderImporter::CopyImages(sibling, scan, &result));
    EXPECT_EQ(1, result.renamed);
    RemoveFolder(root);
}

TEST(ImportLeftovers, OnlyTheHalfMadeCopiesOfAnEarlierRunAreRemoved)
{
    const std::wstring scan = WithoutTrailingSlash(MakeTempFolder(L"import_leftovers"));
    const std::wstring ours = L"b.JPEG." + std::to_wstring(GetCurrentProcessId()) + L"-1.tmp";
    const struct {
        std::wstring name;
        bool removed;
    } files[] = {
        {L"a.jpg.4000000-3.tmp", true},  // an import of another run
        {L"c.JPG.17-12.TMP", true},
        {ours, false},                   // this run's import is still copying
        {L"scanner.tmp", false},         // the scanner's own temporary file
        {L"d.jpg.tmp", false},
        {L"e.png.17-1.tmp", false},
        {L"f.jpg.17-x.tmp", false},
        {L"g.jpg", false},
    };
    for (const auto& file : files)
        WriteFileBytes(scan + L"\\" + file.name, "half");
    EXPECT_EQ(2, CImageFolderImporter::RemoveLeftoverCopies(scan));
    for (const auto& file : files)
        EXPECT_EQ(!file.removed, FileExists(scan + L"\\" + file.name)) << Utf8(file.name);
    EXPECT_EQ(0, CImageFolderImporter::RemoveLeftoverCopies(scan + L"\\no such folder"));
    RemoveFolder(scan + L"\\");
}

// The scan folder picked for an import under each spelling while its pages wait to go up: every
// import is refused, and each page reaches the sheet server once.
TEST(ImportScenario, TheScanFolderUnderAnotherSpellingSendsNoPageTwice)
{
    UploadRoad& road = UploadRoad::Start("MARKING_SIM_PORTS");
    road.Simulator().Reset();
    road.BeginScan();
    CUploadController* controller = road.Controller();

    ScanJob job;
    job.folder = road.ScanFolder() + L"\\";
    job.pages = 4;
    job.pagesPerMinute = 600;
    job.targetBytes = 60 * 1024;
    ASSERT_TRUE(WriteScanWhilePumping(job));

    FolderSpellings spellings(road.ScanFolder());
    PrintNotMade(spellings);
    for (const FolderSpellings::Spelling& spelling : spellings.Made())
        ASSERT_EQ(S_OK, controller->ImportImageFolder(spelling.path)) << spelling.kind;

    Json::Value record;
    ASSERT_TRUE(road.PumpUntil(
        [&] {
            record = road.Simulator().Record();
            const Json::Value task = road.Task(record);
            return !task.isNull() && task["stops"].asInt() >= 3;
        },
        60000, 500))
        << record.toStyledString();
    std::map<std::string, int> uploads = UploadRoad::PageUploads(record);
    const std::map<std::string, int> once = {
        {"scan_0001.jpg", 1}, {"scan_0002.jpg", 1}, {"scan_0003.jpg", 1}, {"scan_0004.jpg", 1}};
    EXPECT_EQ(once, uploads);
    EXPECT_EQ(0, UploadRoad::RefusedZips(record));
    // The task's pages are backed up on the scanner's thread after its end.
    const std::set<std::wstring> pages = {L"scan_0001.jpg", L"scan_0002.jpg", L"scan_0003.jpg", L"scan_0004.jpg"};
    EXPECT_TRUE(road.PumpUntil([&] { return road.BackedUpFiles() == pages; }, 10000));
    EXPECT_EQ(pages, road.BackedUpFiles());
    printf("written 4, imports under %u spellings, pages received %u, on the failed list %u\n",
           static_cast<unsigned>(spellings.Made().size()), static_cast<unsigned>(uploads.size()),
           static_cast<unsigned>(controller->GetFailedItemCount()));
}

// The next start of the monitor on the scan folder removes what an import cut short by an exit
// left there, before its backup would keep it.
TEST(ImportScenario, TheNextScanStartRemovesHalfMadeCopiesBeforeItsBackup)
{
    UploadRoad& road = UploadRoad::Start("MARKING_SIM_PORTS");
    road.Simulator().Reset();
    road.BeginScan();
    const std::wstring leftover = L"scan_0009.jpg.4000000-1.tmp";
    WriteFileBytes(road.ScanFolder() + L"\\" + leftover, "half a page");
    WriteFileBytes(road.ScanFolder() + L"\\notes.txt", "the teacher's note");
    road.NextScan();
    // The start's backup runs on the scanner's thread.
    EXPECT_TRUE(road.PumpUntil([&] { return road.BackedUpFiles().count(L"notes.txt") == 1; }, 10000));
    EXPECT_FALSE(FileExists(road.ScanFolder() + L"\\" + leftover));
    const std::set<std::wstring> backedUp = road.BackedUpFiles();
    EXPECT_EQ(0u, backedUp.count(leftover));
    EXPECT_EQ(1u, backedUp.count(L"notes.txt"));
}
