// The panel managers on their own.
#include <gtest/gtest.h>

#include <soui/STabCtrl.h>

#include "OperationTestSupport.h"
#include "PanelManager/BasePanelManager.h"
#include "PanelManager/ScanMissionListAdapter.h"

// Before Init, SetChildText still reports S_OK but changes nothing, while Show, ShowChild and
// UnInit fail and Init rejects a null panel.
TEST(BasePanelManager, AnUninitialisedManagerAcceptsTextsButShowsNothing)
{
    CBasePanelManager manager;
    EXPECT_EQ(S_OK, manager.SetChildText(L"text", L"x"));
    EXPECT_EQ(E_INVALIDARG, manager.SetChildText(nullptr, L"x"));
    EXPECT_EQ(E_FAIL, manager.Show(true));
    EXPECT_EQ(E_FAIL, manager.ShowChild(L"text", true));
    EXPECT_EQ(E_FAIL, manager.UnInit());
    EXPECT_EQ(E_INVALIDARG, manager.Init(nullptr));
    EXPECT_EQ(nullptr, manager.GetHostHwnd());
    EXPECT_FALSE(manager.IsHostVisible());
}

TEST(BasePanelManager, ReachesTheControlsOfItsPanel)
{
    RecordingController controller;
    OperationWindow window(&controller);
    CBasePanelManager manager;
    ASSERT_EQ(S_OK, manager.Init(window.Control(L"window_upload_success")));
    // IsInited is an int, 1 or 0, so it is compared with integers.
    EXPECT_EQ(1, manager.IsInited());
    // The host handle is that of the window owning the panel.
    EXPECT_EQ(window->m_hWnd, manager.GetHostHwnd());
    EXPECT_EQ(S_OK, manager.SetChildText(L"text_upload_finished", L"成功上传9份答题卡"));
    EXPECT_EQ(L"成功上传9份答题卡", window.Text(L"text_upload_finished"));
    EXPECT_EQ(E_FAIL, manager.SetChildText(L"no_such_control", L"x"));
    EXPECT_EQ(S_OK, manager.ShowChild(L"btn_go_on_upload", false));
    EXPECT_FALSE(window.Control(L"btn_go_on_upload")->IsVisible(FALSE));
    EXPECT_EQ(S_OK, manager.EnableChild(L"btn_upload_finished", false));
    EXPECT_TRUE(window.Control(L"btn_upload_finished")->IsDisabled(FALSE));
    EXPECT_EQ(S_OK, manager.SetChildAttribute(L"text_upload_finished", L"colorText", L"#FF0000"));
    EXPECT_NE(nullptr, manager.FindChildWindow(L"btn_return_plan_page"));
    // FindCheckBox returns null for a child that exists (FindChildWindow finds it) but is a
    // button.
    EXPECT_EQ(nullptr, manager.FindCheckBox(L"btn_return_plan_page"));
    EXPECT_EQ(S_OK, manager.UnInit());
    EXPECT_EQ(0, manager.IsInited());
    // After UnInit, SetChildText reports S_OK again without touching the control, as before Init.
    EXPECT_EQ(S_OK, manager.SetChildText(L"text_upload_finished", L"x"));
    EXPECT_EQ(L"成功上传9份答题卡", window.Text(L"text_upload_finished"));
}

TEST(ScannerPanelManager, AReceivedCountOfZeroResetsEveryCounter)
{
    RecordingController controller;
    OperationWindow window(&controller);
    // The window's own scanner manager is already initialised by the window.
    CScannerPanelManager& panel = window->GetScannerPanelManager();
    ASSERT_EQ(1, panel.IsInited());
    panel.SelectScannerTab(CScannerPanelManager::kPageChooseExam);
    // The counters are made non-zero and the connecting panel is shown, so the reset below has
    // something to undo.
    panel.SetCounters(5, 4);
    panel.SetReceivedCount(9);
    panel.ShowConnecting();
    panel.SelectScannerTab(CScannerPanelManager::kPageChooseExam);

    // A received count of 0 switches to the scanning page, zeroes all three counters and hides
    // both connecting panels.
    EXPECT_EQ(S_OK, panel.SetReceivedCount(0));
    EXPECT_EQ(CScannerPanelManager::kPageScanning, window.Page(L"tab_scanner"));
    for (const wchar_t* counter : {L"text_sacnner_recv_count", L"text_upload_finished_count",
                                   L"text_upload_failed_count"})
        EXPECT_EQ(L"0", window.Text(counter)) << counter;
    EXPECT_FALSE(window.Control(L"window_connecting")->IsVisible(FALSE));
    EXPECT_FALSE(window.Control(L"window_connecting_error")->IsVisible(FALSE));

    // Resetting keeps the page.
    panel.SelectScannerTab(CScannerPanelManager::kPageChooseExam);
    panel.SetCounters(2, 1);
    panel.SelectScannerTab(CScannerPanelManager::kPageChooseExam);
    // ResetCounters zeroes the counters but, unlike SetReceivedCount(0), keeps the current page.
    EXPECT_EQ(S_OK, panel.ResetCounters());
    EXPECT_EQ(CScannerPanelManager::kPageChooseExam, window.Page(L"tab_scanner"));
    EXPECT_EQ(L"0", window.Text(L"text_upload_finished_count"));
}

TEST(ScannerPanelManager, WithoutItsTabTheManagerFails)
{
    RecordingController controller;
    OperationWindow window(&controller);
    CScannerPanelManager panel;
    // Init succeeds on a panel that has no scanner tab, but the calls that need the tab then
    // return E_FAIL.
    ASSERT_EQ(S_OK, panel.Init(window.Control(L"window_upload_success")));
    EXPECT_EQ(E_FAIL, panel.SelectScannerTab(2));
    EXPECT_EQ(E_FAIL, panel.SetCounters(1, 1));
}

namespace {

// The owner returns the flags the test sets and records the last plan id and access URL; the hover
// tips are ignored.
class RecordingPlanOwner : public IScanMissionListOwner {
public:
    bool requested = false;
    bool expanded = false;
    std::wstring planId;
    std::wstring planUrl;
    bool IsPlanRequested() override { return requested; }
    bool IsPlanListExpanded() override { return expanded; }
    void SetPlanId(const std::wstring& id) override { planId = id; }
    void SetPlanAccessUrl(const std::wstring& url) override { planUrl = url; }
    void ShowPlanHoverTip(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) override
    {
    }
    void HidePlanHoverTip() override {}
};

// Ids run plan1, plan2 and so on in order, and each access URL is a fixed prefix followed by the
// id.
std::vector<ScanMissionRecord> Plans(std::initializer_list<const wchar_t*> names)
{
    std::vector<ScanMissionRecord> plans;
    int n = 0;
    for (const wchar_t* name : names) {
        ScanMissionRecord record;
        record.id = L"plan" + std::to_wstring(++n);
        record.name = name;
        record.accessUrl = L"http://127.0.0.1/plan/" + record.id;
        plans.push_back(record);
    }
    return plans;
}

}  // namespace

TEST(ScanMissionListAdapter, NewPlanNamesCountOnFromTheHighestNumber)
{
    struct Case {
        std::vector<ScanMissionRecord> plans;
        const wchar_t* expected;
    };
    // The new name takes one more than the highest full-width bracket number already used. A plain
    // "M", and even a name that only begins with "M", count as 1 and give (2). With no such name,
    // "M" stays as it is.
    const Case cases[] = {
        {Plans({L"M", L"M（3）"}), L"M（4）"},
        {Plans({L"M"}), L"M（2）"},
        {Plans({L"M期中"}), L"M（2）"},
        {Plans({L"期中"}), L"M"},
        {Plans({}), L"M"},
    };
    for (const Case& c : cases) {
        std::wstring name = L"M";
        EXPECT_EQ(S_OK, CScanMissionListAdapter::MakeNewPlanName(c.plans, name));
        EXPECT_EQ(c.expected, name);
    }
}

TEST(ScanMissionListAdapter, LongPlanNamesAreCutByTheirWidth)
{
    // Cutting depends on width, not on the character count. 26 capitals are cut, but 46 lower-case
    // letters still fit and 47 lose one. 30 Chinese characters keep 24, and "..." is appended
    // whenever a name is cut.
    const std::wstring upper = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::wstring lower47(47, L'a');
    const std::wstring lower46(46, L'a');
    std::wstring chinese30;
    for (int i = 0; i < 30; ++i)
        chinese30 += L"考";
    EXPECT_EQ(upper + L"...", CScanMissionListAdapter::ShortenPlanName(upper));
    EXPECT_EQ(lower46 + L"...", CScanMissionListAdapter::ShortenPlanName(lower47));
    EXPECT_EQ(lower46, CScanMissionListAdapter::ShortenPlanName(lower46));
    EXPECT_EQ(chinese30.substr(0, 24) + L"...", CScanMissionListAdapter::ShortenPlanName(chinese30));
    EXPECT_EQ(L"期中考试", CScanMissionListAdapter::ShortenPlanName(L"期中考试"));
}

TEST(ScanMissionListAdapter, ShowsFourPlansUntilExpandedAndPreselectsTheFirstOfARequest)
{
    RecordingPlanOwner owner;
    // The adapter is reference counted: it is made with new and freed with Release, never deleted.
    CScanMissionListAdapter* adapter =
        new CScanMissionListAdapter(&owner, Plans({L"a", L"b", L"c", L"d", L"e", L"f", L"g"}));
    // The count is read from the owner's expanded flag on each call: 4 plans while collapsed, all
    // 7 once expanded.
    EXPECT_EQ(4, adapter->getCount());
    owner.expanded = true;
    EXPECT_EQ(7, adapter->getCount());
    EXPECT_EQ(-1, adapter->GetSelected());
    owner.requested = true;
    // With a request pending, SetPlans selects the first plan and passes its id and access URL to
    // the owner.
    adapter->SetPlans(Plans({L"x", L"y"}));
    EXPECT_EQ(0, adapter->GetSelected());
    EXPECT_EQ(L"plan1", owner.planId);
    EXPECT_EQ(L"http://127.0.0.1/plan/plan1", owner.planUrl);
    adapter->Release();
    // Code 10 has a status text and 11 has none. The text is a narrow string in the ANSI code
    // page, so it is widened (-1 means up to and including its terminator) before it is compared.
    EXPECT_EQ(nullptr, GetScanStatusText(11));
    ASSERT_NE(nullptr, GetScanStatusText(10));
    wchar_t text[64] = {};
    MultiByteToWideChar(CP_ACP, 0, GetScanStatusText(10), -1, text, 64);
    EXPECT_STREQ(L"识别二维码失败", text);
}
