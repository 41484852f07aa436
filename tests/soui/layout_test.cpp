// Where controls land: the pos forms, nesting, the search order of names and visibility with
// and without taking space.
#include "kit_test_support.h"

#include <gtest/gtest.h>

using namespace soui;
using namespace kit_test;

namespace {

std::string Text(const RECT& r)
{
    // Formats a rectangle for failure messages, as {left,top,right,bottom}.
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// EqualRect compares all four edges.
bool SameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

}  // namespace

TEST(Layout, PosFormsResolveAgainstParentPreviousSiblingAndContent)
{
    const RECT parent = {10, 20, 210, 120};  // 200 x 100
    const RECT previous = {30, 40, 80, 60};
    const SIZE content = {25, 15};
    struct Case {
        const wchar_t* pos;
        int width, height;  // -1: from the content
        bool withPrevious;
        RECT expected;
    };
    // Traces against a parent of 10,20 to 210,120: plain numbers offset from the parent's left and
    // top (5 gives 15); a minus sign counts from the right or bottom (-50 gives 160), and -0 is
    // the right edge itself; % is a share of the parent's size (%25 of 200 gives 60); [ starts
    // after the previous sibling's right or bottom, or from the parent's left and top when there
    // is none; | counts from the parent's centre at 110,70; @ gives a size.
    const Case cases[] = {
        {L"5,6,50,60", -1, -1, true, {15, 26, 60, 80}},
        {L"-50,-30,-10,-5", -1, -1, true, {160, 90, 200, 115}},
        {L"-0,0,-0,@10", -1, -1, true, {210, 20, 210, 30}},
        {L"%25,%50,%75,%100", -1, -1, true, {60, 70, 160, 120}},
        {L"[4,[2,@20,@10", -1, -1, true, {84, 62, 104, 72}},
        {L"[4,[2,@20,@10", -1, -1, false, {14, 22, 34, 32}},
        {L"[-5,[0,@20,@10", -1, -1, true, {75, 60, 95, 70}},
        {L"%25,[108", -1, -1, true, {60, 168, 85, 183}},
        {L"|-20,|-10,@40,@20", -1, -1, true, {90, 60, 130, 80}},
        {L"-230,0,@40,@28", -1, -1, true, {-20, 20, 20, 48}},
        {L"5,6", -1, -1, true, {15, 26, 40, 41}},
        {L"5,6", 30, 12, true, {15, 26, 45, 38}},
        {L"10,10,5,5", -1, -1, true, {20, 30, 20, 30}},
        {L"", -1, -1, true, {10, 20, 210, 120}},
        {L"", 50, -1, true, {10, 20, 60, 120}},
    };
    for (const Case& c : cases) {
        SwndLayout layout;
        // An empty pos skips parsing, so the layout keeps its default, which fills the parent.
        if (*c.pos) {
            ASSERT_TRUE(layout.ParsePos(c.pos)) << testing::PrintToString(std::wstring(c.pos));
        }
        layout.SetWidth(c.width);
        layout.SetHeight(c.height);
        // Missing sizes come from the content (25 x 15). The case "5,6" therefore ends at 40,41.
        // Results outside the parent, such as -20 or 168, are not clamped. A right edge left of
        // the left edge collapses onto it, as 10,10,5,5 shows with 20,30,20,30.
        RECT got = layout.Compute(parent, c.withPrevious ? &previous : nullptr, content);
        EXPECT_TRUE(SameRect(c.expected, got)) << "pos \"" << testing::PrintToString(std::wstring(c.pos))
                                              << "\": expected " << Text(c.expected) << ", got " << Text(got);
    }
}

TEST(Layout, MalformedPosIsRefusedAndLeavesTheLayoutAlone)
{
    SwndLayout layout;
    ASSERT_TRUE(layout.ParsePos(L"1,2,3,4"));
    for (const wchar_t* bad : {L"abc", L"1,2,3", L"@5,0", L"1,,3,4", L"%x,0", L"1,2,3,4,5", L"-,0"}) {
        EXPECT_FALSE(layout.ParsePos(bad)) << testing::PrintToString(std::wstring(bad));
        // The count stays 4 after each refused string, which shows the earlier pos is kept.
        EXPECT_EQ(4, layout.PosCount());
    }
}

TEST(Layout, NestedControlsArePlacedInsideTheirParentsClientArea)
{
    auto host = MakeHost(L"LAYOUT:dlg_pos");
    ASSERT_TRUE(host);
    // The host's margin of 10 leaves the root's client area 10,10 - 390,290.
    const struct {
        const wchar_t* name;
        RECT expected;
    } cases[] = {
        {L"outer", {105, 100, 370, 200}},
        {L"inner_left", {110, 104, 238, 196}},  // inside outer's margin 5,4
        {L"inner_next", {244, 106, 274, 126}},
        {L"inner_sized", {325, 166, 355, 186}},
        {L"img_content", {20, 208, 44, 232}},  // the skin's size, below outer
    };
    for (const auto& c : cases) {
        SWindow* window = host->FindChildByName(c.name);
        ASSERT_NE(nullptr, window) << testing::PrintToString(std::wstring(c.name));
        RECT got = window->GetWindowRect();
        EXPECT_TRUE(SameRect(c.expected, got))
            << testing::PrintToString(std::wstring(c.name)) << ": expected " << Text(c.expected) << ", got " << Text(got);
    }

    // A pos set at run time moves the control and the sibling placed after it.
    SWindow* outer = host->FindChildByName(L"outer");
    // @100,@50 at 0,0 of the root's client area gives 10,10 to 110,60. img_content sat 8 pixels
    // below outer's bottom (200 + 8 = 208), so it moves to 60 + 8 = 68.
    outer->SetAttribute(L"pos", L"0,0,@100,@50");
    EXPECT_TRUE(SameRect(RECT{10, 10, 110, 60}, outer->GetWindowRect()));
    EXPECT_TRUE(SameRect(RECT{20, 68, 44, 92}, host->FindChildByName(L"img_content")->GetWindowRect()));
}

TEST(Layout, NamesAreFoundAmongDirectChildrenFirstThenEachSubtreeInOrder)
{
    auto host = MakeHost(L"LAYOUT:dlg_search");
    ASSERT_TRUE(host);
    SWindow* root = host->GetRoot();
    SWindow* second = host->FindChildByName(L"second");
    ASSERT_NE(nullptr, second);
    const struct {
        SWindow* from;
        const wchar_t* name;
        const wchar_t* text;  // null: not found
    } cases[] = {
        // A direct child wins over an earlier, deeper control of that name.
        {root, L"shared", L"root-shared"},
        // The first child's whole subtree comes before the second child's, however deep.
        {root, L"deep", L"first-inner-deep"},
        {second, L"deep", L"second-deep"},
        {root, L"included_text", L"来自包含的布局"},
        {root, L"missing", nullptr},
        {second, L"shared", nullptr},
    };
    for (const auto& c : cases) {
        // Searching from second covers only its own subtree, which is why shared is not found from
        // there.
        SWindow* found = c.from->FindChildByName(c.name);
        if (!c.text) {
            EXPECT_EQ(nullptr, found) << testing::PrintToString(std::wstring(c.name));
            continue;
        }
        ASSERT_NE(nullptr, found) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(std::wstring(c.text), found->GetWindowText());
    }
}

TEST(Layout, ClassTestsAndIdsFindTheRightControls)
{
    auto host = MakeHost(L"LAYOUT:dlg_search");
    ASSERT_TRUE(host);
    // The name finds the control, and the type decides whether it is returned: deep is an SStatic
    // and so also an SWindow, but not an SButton.
    EXPECT_NE(nullptr, host->FindChildByName2<SStatic>(L"deep"));
    EXPECT_NE(nullptr, host->FindChildByName2<SWindow>(L"deep")) << "every control is a window";
    EXPECT_EQ(nullptr, host->FindChildByName2<SButton>(L"deep"));
    EXPECT_EQ(nullptr, host->FindChildByName2<SStatic>(L"first")) << "a window is no text";

    // Id 42 comes from the control's own id attribute.
    ASSERT_NE(nullptr, host->FindChildByID(42));
    EXPECT_EQ(L"numbered", host->FindChildByID(42)->GetName());
    // Without an id attribute a control takes its id from the named-ID table.
    ASSERT_NE(nullptr, host->FindChildByID(65537));
    EXPECT_EQ(L"turn3d", host->FindChildByID(65537)->GetName());
    EXPECT_EQ(65537, SApplication::GetInstance()->Name2ID(L"turn3d"));
    EXPECT_EQ(65536, SApplication::GetInstance()->Name2ID(L"tab_main"));
}

TEST(Layout, HiddenControlsKeepTheirSpaceUnlessDisplayIsOff)
{
    auto host = MakeHost(L"LAYOUT:dlg_visibility");
    ASSERT_TRUE(host);
    // The lambda reads the top of a control's window rectangle, found by name.
    auto top = [&host](const wchar_t* name) { return host->FindChildByName(name)->GetWindowRect().top; };

    EXPECT_EQ(0, top(L"row_a"));
    EXPECT_EQ(40, top(L"row_b")) << "the hidden row_kept still takes its 20 pixels";
    // Each row is 20 pixels tall: row_a covers 0 to 20, the hidden row_kept covers 20 to 40, and
    // row_b starts at 40.
    EXPECT_EQ(60, top(L"row_c")) << "the hidden row_gone takes none";

    host->FindChildByName(L"row_gone")->SetVisible(TRUE);
    // Once visible, row_gone takes its 20 pixels, pushing row_c from 60 to 80.
    EXPECT_EQ(80, top(L"row_c"));

    host->FindChildByName(L"row_a")->SetVisible(FALSE);
    EXPECT_EQ(40, top(L"row_b")) << "hiding a control with display on moves nothing";

    SWindow* rowB = host->FindChildByName(L"row_b");
    rowB->SetDisplay(false);
    rowB->SetAttribute(L"show", L"0");
    // With row_b out of the layout, row_gone takes 40 to 60 and row_c returns to 60.
    EXPECT_EQ(60, top(L"row_c"));

    // A hidden parent leaves its children's own flags alone, and hides them from the mouse.
    SWindow* column = host->FindChildByName(L"column");
    SWindow* rowC = host->FindChildByName(L"row_c");
    column->SetVisible(FALSE);
    EXPECT_TRUE(rowC->IsVisible(FALSE));
    // FALSE checks only the control's own flag, while TRUE also takes its ancestors into account.
    EXPECT_FALSE(rowC->IsVisible(TRUE));
    EXPECT_NE(column, host->GetRoot()->SwndFromPoint(CenterOf(rowC)));
    // At row_c's centre the hit test returns neither the hidden column nor row_c.
    EXPECT_NE(rowC, host->GetRoot()->SwndFromPoint(CenterOf(rowC)));
}
