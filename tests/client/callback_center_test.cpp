// The registry of sinks: order, duplicates, removal, the code mappings and fan-outs that meet
// registration on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QuarneBase/QuarneBaseApi.h>

#include "CallbackCenter.h"
#include "RecordingSink.h"

namespace {

typedef std::vector<std::wstring> Lines;

class CallbackCenterTest : public ::testing::Test {
protected:
    // Duplicates count separately, so each sink is unregistered once per outside reference it
    // still has; a failing removal stops the loop through the assertion.
    void TearDown() override
    {
        // The registry is process-wide: leave it as found.
        for (RecordingSink* sink : {&a, &b}) {
            while (sink->OutsideReferences() > 0)
                ASSERT_EQ(S_OK, center->UnregisterCallback(sink));
        }
    }

    // A process-wide instance is shared by all tests; the fixture's sinks are destroyed only after
    // TearDown has emptied it of them.
    CallbackCenter* center = CallbackCenter::GetInstance();
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    RecordingSink a{L"a", journal};
    RecordingSink b{L"b", journal};
};

TEST_F(CallbackCenterTest, DuplicateRegistrationFiresTwiceAndOneRemovalLeavesOne)
{
    ASSERT_EQ(S_OK, center->RegisterCallback(&a));
    ASSERT_EQ(S_OK, center->RegisterCallback(&b));
    // a now has two entries, so a fan-out runs in registration order a, b, a.
    ASSERT_EQ(S_OK, center->RegisterCallback(&a));
    EXPECT_EQ(2, a.OutsideReferences());

    // Library stop code 8 reaches sinks as 0; the other codes are listed in stopCases.
    EXPECT_EQ(S_OK, center->FireUploadStop(8, ""));
    EXPECT_EQ((Lines{L"a OnUploadStop 0 ''", L"b OnUploadStop 0 ''", L"a OnUploadStop 0 ''"}), journal->Lines());

    // The first entry goes; the others keep their order.
    journal->Clear();
    EXPECT_EQ(S_OK, center->UnregisterCallback(&a));
    EXPECT_EQ(1, a.OutsideReferences());
    EXPECT_EQ(S_OK, center->FireUploadStop(8, ""));
    EXPECT_EQ((Lines{L"b OnUploadStop 0 ''", L"a OnUploadStop 0 ''"}), journal->Lines());

    // A sink that was never registered changes nothing.
    journal->Clear();
    RecordingSink stranger(L"c", journal);
    // Removing an unknown sink still answers S_OK.
    EXPECT_EQ(S_OK, center->UnregisterCallback(&stranger));
    EXPECT_EQ(S_OK, center->FireUploadStop(8, ""));
    // b and the remaining a entry give two lines.
    EXPECT_EQ(2u, journal->Lines().size());
}

TEST_F(CallbackCenterTest, RefusesNullSinks)
{
    ULONG reportsBefore = 0, reportsAfter = 0;
    QuarneBase::GetAssertOutCount(&reportsBefore);
    // Each null sink is refused with E_INVALIDARG and produces one assert report, so the count
    // grows by exactly two.
    EXPECT_EQ(E_INVALIDARG, center->RegisterCallback(nullptr));
    EXPECT_EQ(E_INVALIDARG, center->UnregisterCallback(nullptr));
    QuarneBase::GetAssertOutCount(&reportsAfter);
    EXPECT_EQ(reportsBefore + 2, reportsAfter);
}

TEST_F(CallbackCenterTest, MapsLibraryCodesToSinkCodes)
{
    ASSERT_EQ(S_OK, center->RegisterCallback(&a));
    const struct {
        // Pointers to member functions let one loop cover both update fires. Code 9 becomes 7,
        // every other code tried becomes 0, and version and name pass through unchanged.
        HRESULT (CallbackCenter::*fire)(int, int, const char*);
        int code;
        const wchar_t* expected;
    } updateCases[] = {
        {&CallbackCenter::FireCheckUpdate, 9, L"a OnCheckUpdate 7 1890 '1.8.9'"},
        {&CallbackCenter::FireCheckUpdate, 1, L"a OnCheckUpdate 0 1890 '1.8.9'"},
        {&CallbackCenter::FireCheckUpdate, 2, L"a OnCheckUpdate 0 1890 '1.8.9'"},
        {&CallbackCenter::FireDownloadUpdate, 9, L"a OnDownloadUpdate 7 1890 '1.8.9'"},
        {&CallbackCenter::FireDownloadUpdate, 0, L"a OnDownloadUpdate 0 1890 '1.8.9'"},
    };
    for (const auto& c : updateCases) {
        journal->Clear();
        EXPECT_EQ(S_OK, (center->*c.fire)(c.code, 1890, "1.8.9"));
        EXPECT_EQ(Lines{c.expected}, journal->Lines()) << "library code " << c.code;
    }

    const struct {
        int code;
        int expected;
    } stopCases[] = {{8, 0}, {1, 5}, {2, 3}, {0, 3}, {-1, 3}};
    for (const auto& c : stopCases) {
        journal->Clear();
        EXPECT_EQ(S_OK, center->FireUploadStop(c.code, ""));
        EXPECT_EQ(Lines{L"a OnUploadStop " + std::to_wstring(c.expected) + L" ''"}, journal->Lines())
            << "library code " << c.code;
    }

    // Text crosses as UTF-8 and reaches the sink as wide text; NULL becomes empty.
    journal->Clear();
    center->FireDownloadUpdate(0, 100, u8"C:\\升级\\OmbiMarking_Setup.exe");
    center->FireUploadStop(8, nullptr);
    EXPECT_EQ((Lines{L"a OnDownloadUpdate 0 100 'C:\\升级\\OmbiMarking_Setup.exe'", L"a OnUploadStop 0 ''"}),
              journal->Lines());
}

TEST_F(CallbackCenterTest, RecordsReachEverySinkUnchanged)
{
    ASSERT_EQ(S_OK, center->RegisterCallback(&a));
    ASSERT_EQ(S_OK, center->RegisterCallback(&b));
    CComPtr<IDataStruct> record;
    // A single record is used, so LastRecord on both sinks proves the same pointer reached each
    // one.
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&record)));

    const struct {
        HRESULT (CallbackCenter::*fire)(IDataStruct*);
        const wchar_t* call;
    } cases[] = {
        {&CallbackCenter::FireLogin, L"OnLogin"},
        {&CallbackCenter::FireCreateSheetPlan, L"OnCreateSheetPlan"},
        {&CallbackCenter::FireFindSheetPlan, L"OnFindSheetPlan"},
        {&CallbackCenter::FireGetExamList, L"OnGetExamList"},
    };
    for (const auto& c : cases) {
        journal->Clear();
        EXPECT_EQ(S_OK, (center->*c.fire)(record));
        EXPECT_EQ((Lines{std::wstring(L"a ") + c.call, std::wstring(L"b ") + c.call}), journal->Lines());
        EXPECT_EQ(record.p, a.LastRecord());
        EXPECT_EQ(record.p, b.LastRecord());
    }

    journal->Clear();
    EXPECT_EQ(S_OK, center->FireHttpRequest(CComBSTR(L"projector"), CComBSTR(L"start"), nullptr));
    EXPECT_EQ((Lines{L"a OnHttpRequest 0 'projector' 'start'", L"b OnHttpRequest 0 'projector' 'start'"}),
              journal->Lines());
}

TEST_F(CallbackCenterTest, WithoutSinksEveryFireSucceeds)
{
    // With no sink registered, every fire answers S_OK, even with null arguments.
    EXPECT_EQ(S_OK, center->FireLogin(nullptr));
    EXPECT_EQ(S_OK, center->FireCreateSheetPlan(nullptr));
    EXPECT_EQ(S_OK, center->FireFindSheetPlan(nullptr));
    EXPECT_EQ(S_OK, center->FireGetExamList(nullptr));
    EXPECT_EQ(S_OK, center->FireUploadStop(1, "x"));
    EXPECT_EQ(S_OK, center->FireCheckUpdate(9, 1, "x"));
    EXPECT_EQ(S_OK, center->FireDownloadUpdate(9, 1, "x"));
    EXPECT_EQ(S_OK, center->FireHttpRequest(nullptr, nullptr, nullptr));
    EXPECT_TRUE(journal->Lines().empty());
}

TEST_F(CallbackCenterTest, SinkThatChangesTheRegistryDuringAFanOut)
{
    ASSERT_EQ(S_OK, center->RegisterCallback(&a));
    ASSERT_EQ(S_OK, center->RegisterCallback(&b));
    // a leaves while being called: this fan-out still reaches b, the next one only b.
    a.OnNextCall([this] { center->UnregisterCallback(&a); });
    EXPECT_EQ(S_OK, center->FireUploadStop(8, ""));
    // Code 1 maps to 5, which tells the second fan-out's line apart from the first.
    EXPECT_EQ(S_OK, center->FireUploadStop(1, ""));
    EXPECT_EQ((Lines{L"a OnUploadStop 0 ''", L"b OnUploadStop 0 ''", L"b OnUploadStop 5 ''"}), journal->Lines());
    EXPECT_EQ(0, a.OutsideReferences());
}

TEST_F(CallbackCenterTest, FanOutsOnOtherThreadsMeetRegistration)
{
    ASSERT_EQ(S_OK, center->RegisterCallback(&a));
    std::atomic<bool> done{false};
    std::atomic<int> fanOuts{0};
    std::atomic<int> failures{0};
    // The firing thread fires without pause while the main thread adds and removes b.
    std::thread firing([&] {
        while (!done) {
            if (FAILED(center->FireUploadStop(8, "")))
                ++failures;
            ++fanOuts;
        }
    });
    // Both sides overlap for many rounds.
    for (int round = 0; round < 20000 || fanOuts < 20000; ++round) {
        // The loop runs at least 20000 rounds and keeps going until the firing thread has
        // completed 20000 fan-outs.
        center->RegisterCallback(&b);
        center->UnregisterCallback(&b);
    }
    done = true;
    firing.join();
    // No fan-out may fail. After the last add-remove pair, b holds no reference, while a keeps its
    // single registration.
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, b.OutsideReferences());
    EXPECT_EQ(1, a.OutsideReferences());
}

}  // namespace
