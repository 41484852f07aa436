// The upload road's bookkeeping on its own: which thread takes an item, which task an image
// belongs to, when a task may be stopped, and what the end of a task hands back.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <ostream>

#include <QuarneBase/QuarneBaseApi.h>

#include "TestFiles.h"
#include "UploadRoad/UploadRoad.h"

namespace {

ImageSaveRecord Page(int number)
{
    ImageSaveRecord record;
    record.path = L"C:\\scan\\" + std::to_wstring(number) + L".jpg";
    return record;
}

// Adds pages first..last; returns the items made, in order.
std::vector<CUploadRoad::Dispatch> AddPages(CUploadRoad& road, int first, int last)
{
    std::vector<CUploadRoad::Dispatch> items;
    for (int page = first; page <= last; ++page) {
        CUploadRoad::Dispatch dispatch;
        int count = 0;
        EXPECT_EQ(CUploadRoad::kAdded, road.AddImage(Page(page), &count, &dispatch));
        if (dispatch.item)
            items.push_back(dispatch);
    }
    return items;
}

// Stops the next task that is ready, as acknowledged, and takes what its end hands back.
bool EndNextTask(CUploadRoad& road, CUploadRoad::FinishedTask* finished)
{
    int number = 0;
    std::wstring taskId;
    if (!road.NextTaskToStop(&number, &taskId))
        return false;
    road.RecordStopResult(number, 0);
    int code = -1;
    return road.TakeStopResult(&code, finished) && code == 0;
}

void Succeed(CUploadRoad& road, const CUploadRoad::Dispatch& dispatch, bool* readyToStop = nullptr)
{
    int uploaded = 0, failed = 0, received = 0;
    const bool ready = road.OnItemResult(dispatch.item, 0, &uploaded, &failed, &received);
    if (readyToStop)
        *readyToStop = ready;
}

}  // namespace

TEST(UploadRoadBook, ItemsWaitOnTheFirstThreadUntilOneWentUpThenSpreadOverThree)
{
    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    std::vector<CUploadRoad::Dispatch> first = AddPages(road, 1, 4);
    ASSERT_EQ(2u, first.size());
    for (const CUploadRoad::Dispatch& item : first)
        EXPECT_EQ((std::vector<int>{0, 0, 0}), (std::vector<int>{item.thread, item.channel, item.delayMs}));
    Succeed(road, first[0]);

    struct Expected {
        int pair, thread, channel;
    };
    const Expected table[] = {{3, 2, 2}, {4, 0, 0}, {5, 1, 1}, {6, 0, 0}, {7, 1, 1}, {9, 2, 2}};
    std::vector<CUploadRoad::Dispatch> later = AddPages(road, 5, 18);
    ASSERT_EQ(7u, later.size());
    for (const Expected& e : table) {
        const CUploadRoad::Dispatch& item = later[e.pair - 3];
        EXPECT_EQ(e.thread, item.thread) << "pair " << e.pair;
        EXPECT_EQ(e.channel, item.channel) << "pair " << e.pair;
        EXPECT_EQ(1000, item.delayMs) << "pair " << e.pair;
    }
}

TEST(UploadRoadBook, PagesAfterTheEndBelongToTheNextTaskAndEachTaskEndsWithItsOwn)
{
    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    const std::vector<CUploadRoad::Dispatch> first = AddPages(road, 1, 4);
    for (const CUploadRoad::Dispatch& item : first)
        Succeed(road, item);
    ASSERT_TRUE(road.CloseOpenTask());
    EXPECT_EQ(3, road.UploadState());

    // Two pages arrive while the end is on its way.
    const std::vector<CUploadRoad::Dispatch> second = AddPages(road, 5, 6);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(0, second[0].thread);  // the new task has no success yet
    const ScanCounts open = road.Counts();
    EXPECT_EQ(2, open.images);
    EXPECT_EQ(0, open.uploaded);

    int number = 0;
    std::wstring taskId;
    ASSERT_TRUE(road.NextTaskToStop(&number, &taskId));
    EXPECT_FALSE(road.NextTaskToStop(&number, &taskId));  // one stop at a time per task
    road.RecordStopResult(number, 0);
    int code = -1;
    CUploadRoad::FinishedTask finished;
    ASSERT_TRUE(road.TakeStopResult(&code, &finished));
    EXPECT_EQ(0, code);
    EXPECT_EQ(4, finished.uploaded);
    EXPECT_EQ(4u, finished.images.size());
    EXPECT_FALSE(road.IsIdle());

    // The second task is stopped only once its item is back.
    ASSERT_TRUE(road.CloseOpenTask());
    EXPECT_FALSE(road.NextTaskToStop(&number, &taskId));
    bool ready = false;
    Succeed(road, second[0], &ready);
    EXPECT_TRUE(ready);
    ASSERT_TRUE(road.NextTaskToStop(&number, &taskId));
    road.RecordStopResult(number, 0);
    ASSERT_TRUE(road.TakeStopResult(&code, &finished));
    EXPECT_EQ(2, finished.uploaded);
    EXPECT_TRUE(road.IsIdle());
    EXPECT_EQ(0, road.UploadState());
}

TEST(UploadRoadBook, ARefusedStopKeepsTheTaskAndAFailedItemHoldsItsStop)
{
    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    const std::vector<CUploadRoad::Dispatch> items = AddPages(road, 1, 4);
    Succeed(road, items[0]);
    int uploaded = 0, failed = 0, received = 0;
    road.OnItemResult(items[1].item, 5, &uploaded, &failed, &received);
    EXPECT_EQ(2, failed);
    ASSERT_TRUE(road.CloseOpenTask());
    int number = 0;
    std::wstring taskId;
    EXPECT_FALSE(road.NextTaskToStop(&number, &taskId));  // the failed item first

    int pending = -1;
    const std::vector<CComPtr<IGeneralArray>> retried = road.TakeFailedItems(&pending);
    ASSERT_EQ(1u, retried.size());
    EXPECT_EQ(0, pending);  // no open task
    bool ready = false;
    CUploadRoad::Dispatch again;
    again.item = retried[0];
    Succeed(road, again, &ready);
    EXPECT_TRUE(ready);

    ASSERT_TRUE(road.NextTaskToStop(&number, &taskId));
    road.RecordStopResult(number, 3);
    int code = 0;
    CUploadRoad::FinishedTask finished;
    ASSERT_TRUE(road.TakeStopResult(&code, &finished));
    EXPECT_EQ(3, code);
    EXPECT_EQ(3, road.UploadState());  // still waiting for its stop
    ASSERT_TRUE(road.NextTaskToStop(&number, &taskId));
    road.RecordStopResult(number, 0);
    ASSERT_TRUE(road.TakeStopResult(&code, &finished));
    EXPECT_EQ(4, finished.uploaded);
}

TEST(UploadRoadBook, APageThatWentUpIsNotOfferedAgainUnlessRewritten)
{
    const std::wstring folder = MakeTempFolder(L"road_pages");
    const std::wstring page = folder + L"1.jpg";
    const std::wstring other = folder + L"2.jpg";
    WriteFileBytes(page, "first");
    WriteFileBytes(other, "second");

    CUploadRoad road;
    road.Uploaded().Add(page);
    std::vector<std::wstring> unknown;
    road.CollectUnknownPaths({page, other}, unknown);
    EXPECT_EQ(std::vector<std::wstring>{other}, unknown);

    // The scanner writes a new page under the old name.
    WriteFileBytes(page, "a new page, longer");
    road.CollectUnknownPaths({page, other}, unknown);
    EXPECT_EQ((std::vector<std::wstring>{page, other}), unknown);
    RemoveFolder(folder);
}

namespace {

// The road's state as the resets leave it.
struct RoadState {
    int images, uploaded, failed;
    size_t failedItems;
    bool manual;
    size_t manualFiles;
    bool userCancelled;
    size_t notUploaded;

    bool operator==(const RoadState& o) const
    {
        return images == o.images && uploaded == o.uploaded && failed == o.failed && failedItems == o.failedItems &&
               manual == o.manual && manualFiles == o.manualFiles && userCancelled == o.userCancelled &&
               notUploaded == o.notUploaded;
    }
};

std::ostream& operator<<(std::ostream& out, const RoadState& s)
{
    return out << "{images " << s.images << ", uploaded " << s.uploaded << ", failed " << s.failed
               << ", failed items " << s.failedItems << ", manual " << s.manual << "/" << s.manualFiles
               << ", cancelled " << s.userCancelled << ", not uploaded " << s.notUploaded << "}";
}

RoadState StateOf(CUploadRoad& road)
{
    const ScanCounts counts = road.Counts();
    return {counts.images,   counts.uploaded,     counts.failed,         road.FailedItemCount(),
            road.IsManual(), road.ManualFiles().size(), road.UserCancelled(), road.PagesNotUploaded().size()};
}

CComPtr<IGeneralArray> ManualItem(const std::vector<std::wstring>& paths)
{
    CComPtr<IGeneralArray> item;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    for (const std::wstring& path : paths)
        item->AddString(path.c_str());
    return item;
}

CUploadRoad::ItemOutcome Outcome(CUploadRoad& road, const CUploadRoad::Dispatch& dispatch, int errorCode)
{
    return road.OnItemOutcome(dispatch.item, errorCode);
}

}  // namespace

// A scan of five pages (sheet 1 up, sheet 2 failed, page 5 waiting for its partner) and a manual
// upload of three files that failed, then each reset. A reset gives up only what its button names.
TEST(UploadRoadResets, EachResetLeavesTheStateOfItsRow)
{
    struct Row {
        const char* reset;
        std::function<void(CUploadRoad&)> run;
        RoadState after;
    };
    auto reset = [](UploadReset scope, size_t givenUp, bool stopReady, bool lonePage = false) {
        return [=](CUploadRoad& road) {
            bool ready = !stopReady;
            CUploadRoad::Dispatch lone;
            EXPECT_EQ(givenUp, road.ResetUpload(scope, &ready, &lone).size());
            EXPECT_EQ(stopReady, ready);
            EXPECT_EQ(lonePage, lone.item != nullptr);
        };
    };
    const Row rows[] = {
        // The result page's own reset and "继续上传": every task goes on, the failed items wait for
        // the retry.
        {"ResetUpload, nothing given up", reset(UploadReset::kNothing, 0, false), {5, 2, 2, 2, false, 0, false, 6}},
        // "取消" on the scanning page: sheet 2 is given up (and listed as not uploaded); the scan
        // takes no more pages, so page 5 goes up on its own; the chosen files wait for their retry.
        {"ResetUpload, the scan given up", reset(UploadReset::kScan, 2, false, true), {0, 0, 0, 1, false, 0, false, 6}},
        // "取消任务，重新扫描" on the failure page: the three files are given up; the scan goes on.
        {"ResetUpload, the chosen files given up", reset(UploadReset::kManual, 3, true),
         {5, 2, 2, 1, false, 0, false, 6}},
        // The failed items wait to be sent again: nothing is given up, the images stay.
        {"RetryAllUploads",
         [](CUploadRoad& road) {
             road.PrepareRetryAll();
             int pending = 0;
             EXPECT_EQ(2u, road.TakeFailedItems(&pending).size());
         },
         {5, 2, 0, 0, true, 3, false, 6}},
        // A new scan: the open task takes no more pages, page 5 goes up on its own, and the failed
        // items of both tasks wait for the retry.
        {"StartScan",
         [](CUploadRoad& road) {
             CUploadRoad::Dispatch lone;
             EXPECT_FALSE(road.ResetScan(&lone));  // sheet 2 failed: no stop yet
             EXPECT_TRUE(lone.item);
         },
         {0, 0, 0, 2, true, 3, false, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reset);
        CUploadRoad road;
        road.SetPlan(L"plan", L"url");
        const std::vector<CUploadRoad::Dispatch> items = AddPages(road, 1, 5);
        ASSERT_EQ(2u, items.size());
        Outcome(road, items[0], 0);
        Outcome(road, items[1], -5);
        const std::vector<std::wstring> files{L"C:\\m\\1.jpg", L"C:\\m\\2.jpg", L"C:\\m\\3.jpg"};
        CUploadRoad::Dispatch manual;
        manual.item = ManualItem(files);
        ASSERT_TRUE(road.StartManualUpload(manual.item, files));
        Outcome(road, manual, -5);
        road.SetUserCancelled(true);
        // Not uploaded: sheet 2, page 5 and the three files.
        ASSERT_EQ((RoadState{5, 2, 2, 2, true, 3, true, 6}), StateOf(road));

        row.run(road);
        EXPECT_EQ(row.after, StateOf(road));
    }
}

// The result page's reset comes while a page of the next task is on its way, and that item fails:
// the page waits for the retry, the next scan's start leaves it in the folder, and the retry sends
// it into its own task.
TEST(UploadRoadResets, AFailureOfTheNextTaskOutlivesTheResultPagesResetUntilTheRetry)
{
    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    for (const CUploadRoad::Dispatch& item : AddPages(road, 1, 4))
        Outcome(road, item, 0);
    ASSERT_TRUE(road.CloseOpenTask());
    const std::vector<CUploadRoad::Dispatch> later = AddPages(road, 5, 6);
    ASSERT_EQ(1u, later.size());
    CUploadRoad::FinishedTask first;
    ASSERT_TRUE(EndNextTask(road, &first));
    EXPECT_FALSE(first.retired);

    bool ready = true;
    EXPECT_TRUE(road.ResetUpload(UploadReset::kNothing, &ready).empty());
    EXPECT_FALSE(ready);
    const CUploadRoad::ItemOutcome failed = Outcome(road, later[0], -5);
    EXPECT_FALSE(failed.retired);
    EXPECT_TRUE(failed.onScanningPage);
    EXPECT_EQ(2, failed.failed);
    EXPECT_EQ(1u, road.FailedItemCount());
    const std::set<std::wstring> unsent = {Page(5).path, Page(6).path};
    EXPECT_EQ(unsent, road.UnsentPages());

    CUploadRoad::Dispatch lone;
    EXPECT_FALSE(road.ResetScan(&lone));
    EXPECT_FALSE(lone.item);
    EXPECT_EQ(unsent, road.UnsentPages());
    int pending = -1;
    const std::vector<CComPtr<IGeneralArray>> retried = road.TakeFailedItems(&pending);
    ASSERT_EQ(1u, retried.size());
    CUploadRoad::Dispatch again;
    again.item = retried[0];
    EXPECT_TRUE(Outcome(road, again, 0).readyToStop);
    EXPECT_TRUE(road.UnsentPages().empty());
    EXPECT_TRUE(road.PagesNotUploaded().empty());
}

// Which outcomes the scanning page shows, and which ends the result page shows.
TEST(UploadRoadResets, TheScanningPageCountsItsOwnScanOnly)
{
    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    // Ends every task that is ready; whether each end was retired, in order.
    auto endReadyTasks = [&road] {
        std::vector<bool> retired;
        CUploadRoad::FinishedTask finished;
        while (EndNextTask(road, &finished))
            retired.push_back(finished.retired);
        return retired;
    };
    const std::vector<CUploadRoad::Dispatch> first = AddPages(road, 1, 4);
    Outcome(road, first[0], 0);
    ASSERT_TRUE(road.CloseOpenTask());
    // The first scan is the one counted until a page of the next arrives.
    EXPECT_TRUE(Outcome(road, first[1], -5).onScanningPage);
    const std::vector<CUploadRoad::Dispatch> second = AddPages(road, 5, 6);
    int pending = 0;
    const std::vector<CComPtr<IGeneralArray>> retried = road.TakeFailedItems(&pending);
    ASSERT_EQ(1u, retried.size());
    CUploadRoad::Dispatch again;
    again.item = retried[0];
    const CUploadRoad::ItemOutcome late = Outcome(road, again, 0);
    EXPECT_FALSE(late.onScanningPage);
    EXPECT_FALSE(late.retired);
    EXPECT_EQ(std::vector<bool>{false}, endReadyTasks());  // the first scan's result shows
    EXPECT_TRUE(Outcome(road, second[0], 0).onScanningPage);

    const std::vector<std::wstring> files{L"C:\\m\\1.jpg"};
    CUploadRoad::Dispatch manual;
    manual.item = ManualItem(files);
    ASSERT_TRUE(road.StartManualUpload(manual.item, files));
    EXPECT_FALSE(Outcome(road, manual, 0).onScanningPage);
    EXPECT_EQ(std::vector<bool>{false}, endReadyTasks());  // the chosen file's result shows
    ScanCounts counts;
    ASSERT_TRUE(road.ScanningPageCounts(&counts));
    EXPECT_EQ(2, counts.images);
    EXPECT_EQ(2, counts.uploaded);

    // The teacher cancels the second scan while its last sheet is on its way: neither that sheet
    // nor the end of its task shows.
    const std::vector<CUploadRoad::Dispatch> third = AddPages(road, 7, 8);
    road.ResetUpload(UploadReset::kScan, nullptr);
    EXPECT_FALSE(road.ScanningPageCounts(&counts));
    const CUploadRoad::ItemOutcome cancelled = Outcome(road, third[0], 0);
    EXPECT_TRUE(cancelled.retired);
    EXPECT_FALSE(cancelled.onScanningPage);
    EXPECT_EQ(std::vector<bool>{true}, endReadyTasks());
}

TEST(UploadRoadResets, AManualUploadCountsItsFilesAndEndsItsOwnTask)
{
    const std::vector<std::wstring> files{L"C:\\m\\1.jpg", L"C:\\m\\2.jpg", L"C:\\m\\3.jpg"};
    for (const int errorCode : {0, -5}) {
        SCOPED_TRACE(errorCode);
        CUploadRoad road;
        road.SetPlan(L"plan", L"url");
        CUploadRoad::Dispatch manual;
        manual.item = ManualItem(files);
        ASSERT_TRUE(road.StartManualUpload(manual.item, files));
        const CUploadRoad::ItemOutcome outcome = Outcome(road, manual, errorCode);
        EXPECT_TRUE(outcome.manual);
        EXPECT_FALSE(outcome.retired);
        EXPECT_EQ(errorCode == 0 ? 3 : 0, outcome.uploaded);
        EXPECT_EQ(errorCode == 0 ? 0 : 3, outcome.failed);
        // Ended at once when it went up; otherwise it waits for the retry.
        EXPECT_EQ(errorCode == 0, outcome.readyToStop);
        // The scan's counters are not the manual upload's.
        EXPECT_EQ(0, road.Counts().images);
    }
}

TEST(UploadRoadResets, ALateResultAfterAResetCountsForNothingShownAndNoPageGoesTwice)
{
    const std::wstring folder = MakeTempFolder(L"road_reset");
    for (int page = 1; page <= 4; ++page)
        WriteFileBytes(folder + std::to_wstring(page) + L".jpg", "page " + std::to_string(page));
    auto add = [&folder](CUploadRoad& road, int page) {
        ImageSaveRecord record;
        record.path = folder + std::to_wstring(page) + L".jpg";
        CUploadRoad::Dispatch dispatch;
        road.AddImage(record, nullptr, &dispatch);
        return dispatch;
    };

    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    add(road, 1);
    const CUploadRoad::Dispatch upOnItsWay = add(road, 2);
    add(road, 3);
    const CUploadRoad::Dispatch failingOnItsWay = add(road, 4);
    bool ready = true;
    EXPECT_TRUE(road.ResetUpload(UploadReset::kScan, &ready).empty());
    EXPECT_FALSE(ready);  // its items are still on their way

    // The next scan has begun when the results come.
    road.SetPlan(L"next plan", L"next url");
    const CUploadRoad::Dispatch next = add(road, 1 + 4);  // a page of the next scan (no file needed)
    EXPECT_FALSE(next.item);
    const CUploadRoad::ItemOutcome late = Outcome(road, upOnItsWay, 0);
    EXPECT_TRUE(late.retired);
    EXPECT_FALSE(late.readyToStop);
    const CUploadRoad::ItemOutcome lateFailure = Outcome(road, failingOnItsWay, -5);
    EXPECT_TRUE(lateFailure.retired);
    EXPECT_TRUE(lateFailure.readyToStop);  // the task of before is ended with its one sheet

    const ScanCounts counts = road.Counts();
    EXPECT_EQ(1, counts.images);
    EXPECT_EQ(0, counts.uploaded);
    EXPECT_EQ(0, counts.failed);
    EXPECT_EQ(0u, road.FailedItemCount());
    // The failed sheet is shown as not uploaded and never offered again; the one that went up is
    // never offered again either.
    EXPECT_EQ((std::vector<std::wstring>{folder + L"3.jpg", folder + L"4.jpg", folder + L"5.jpg"}),
              road.PagesNotUploaded());
    std::vector<std::wstring> unknown;
    road.CollectUnknownPaths({folder + L"1.jpg", folder + L"2.jpg", folder + L"3.jpg", folder + L"4.jpg"}, unknown);
    EXPECT_TRUE(unknown.empty());
    CUploadRoad::FinishedTask finished;
    ASSERT_TRUE(EndNextTask(road, &finished));
    EXPECT_EQ(2, finished.uploaded);
    RemoveFolder(folder);
}

TEST(UploadRoadResets, AnItemOfAScanStartedOverStillMarksItsPagesAsUploaded)
{
    const std::wstring folder = MakeTempFolder(L"road_restart");
    WriteFileBytes(folder + L"1.jpg", "one");
    WriteFileBytes(folder + L"2.jpg", "two");
    CUploadRoad road;
    road.SetPlan(L"plan", L"url");
    const std::vector<std::wstring> pages{folder + L"1.jpg", folder + L"2.jpg"};
    CUploadRoad::Dispatch dispatch;
    for (const std::wstring& page : pages) {
        ImageSaveRecord record;
        record.path = page;
        road.AddImage(record, nullptr, &dispatch);
    }
    ASSERT_TRUE(dispatch.item);
    CUploadRoad::Dispatch lone;
    EXPECT_FALSE(road.ResetScan(&lone));  // its item is on its way
    EXPECT_FALSE(lone.item);
    std::vector<std::wstring> unknown;
    road.CollectUnknownPaths({pages.begin(), pages.end()}, unknown);
    EXPECT_TRUE(unknown.empty());  // on its way: not offered again meanwhile
    EXPECT_TRUE(Outcome(road, dispatch, 0).retired);
    road.CollectUnknownPaths({pages.begin(), pages.end()}, unknown);
    EXPECT_TRUE(unknown.empty());  // it went up
    RemoveFolder(folder);
}

namespace {

// The paths of the items, in order.
std::vector<std::vector<std::wstring>> PathsOf(const std::vector<CUploadRoad::Dispatch>& items)
{
    std::vector<std::vector<std::wstring>> paths;
    for (const CUploadRoad::Dispatch& dispatch : items) {
        std::vector<std::wstring> item;
        ULONG count = 0;
        dispatch.item->GetCount(&count);
        for (ULONG i = 0; i < count; ++i) {
            CComBSTR path;
            dispatch.item->GetString(i, &path);
            item.push_back(path.m_str ? path.m_str : L"");
        }
        paths.push_back(item);
    }
    return paths;
}

}  // namespace

// Pages wait for the plan asked for before them and go into it, whatever answers first; pages
// whose plan will not come are given up; between a cancel and the next plan no page is taken.
TEST(UploadRoadPlans, EachPageGoesIntoThePlanOfItsScanOrNowhere)
{
    const std::wstring folder = MakeTempFolder(L"road_plans");
    auto page = [&folder](int number) {
        ImageSaveRecord record;
        record.path = folder + std::to_wstring(number) + L".jpg";
        if (!FileExists(record.path))
            WriteFileBytes(record.path, "page " + std::to_string(number));
        return record;
    };
    auto add = [&](CUploadRoad& road, int first, int last) {
        for (int number = first; number <= last; ++number) {
            CUploadRoad::Dispatch dispatch;
            EXPECT_EQ(CUploadRoad::kAdded, road.AddImage(page(number), nullptr, &dispatch)) << number;
            EXPECT_FALSE(dispatch.item) << "page " << number << " went without its plan";
        }
    };
    auto path = [&folder](int number) { return folder + std::to_wstring(number) + L".jpg"; };

    CUploadRoad road;
    const int examA = road.BeginPlan();
    add(road, 1, 4);
    EXPECT_EQ(4, road.Counts().images);
    EXPECT_EQ(4u, road.UnsentPages().size());
    // The teacher asks for another exam's plan before the first answer came.
    CUploadRoad::Dispatch lone;
    road.ResetScan(&lone);
    const int examB = road.BeginPlan();
    add(road, 5, 6);

    // The later plan's answer comes first; the earlier one does not replace it.
    EXPECT_EQ((std::vector<std::vector<std::wstring>>{{path(6), path(5)}}),
              PathsOf(road.AdoptPlan(examB, L"plan B", L"url B")));
    EXPECT_EQ((std::vector<std::vector<std::wstring>>{{path(2), path(1)}, {path(4), path(3)}}),
              PathsOf(road.AdoptPlan(examA, L"plan A", L"url A")));
    EXPECT_EQ(L"plan B", road.PlanId());

    // A plan that will not come: its pages are given up and never offered again.
    road.ResetScan(&lone);
    const int examC = road.BeginPlan();
    add(road, 7, 8);
    road.ResetScan(&lone);
    road.BeginPlan();
    EXPECT_EQ((std::vector<std::wstring>{path(7), path(8)}), road.GiveUpPlanWaiters(examC));
    std::vector<std::wstring> unknown;
    road.CollectUnknownPaths({path(7), path(8)}, unknown);
    EXPECT_TRUE(unknown.empty());

    // "取消" gives up what waits for a plan; until the next plan is asked for no page is taken, and
    // such a page is not taken later either.
    add(road, 9, 9);
    bool ready = false;
    EXPECT_EQ(std::vector<std::wstring>{path(9)}, road.ResetUpload(UploadReset::kScan, &ready, &lone));
    EXPECT_FALSE(lone.item);
    CUploadRoad::Dispatch dispatch;
    EXPECT_EQ(CUploadRoad::kNotTaken, road.AddImage(page(10), nullptr, &dispatch));
    road.CollectUnknownPaths({path(10)}, unknown);
    EXPECT_TRUE(unknown.empty());
    road.BeginPlan();
    EXPECT_EQ(CUploadRoad::kNotTaken, road.AddImage(page(10), nullptr, &dispatch));
    add(road, 11, 11);
    EXPECT_EQ(1, road.Counts().images);
    RemoveFolder(folder);
}
