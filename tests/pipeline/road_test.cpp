// The upload road's bookkeeping on its own: which thread takes an item, which task an image
// belongs to, when a task may be stopped, and what the end of a task hands back.
#include <gtest/gtest.h>

#include <windows.h>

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
