// The controls beyond the basic ones, driven through real input messages: text boxes, combo
// views, tab controls, tile views with adapters, spin buttons, progress bars and radios; and
// translucent hosts rendered with alpha.
#include "kit_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace soui;
using namespace kit_test;

namespace {

// A list of names; getView fills text 2 and text 2001 and counts its calls.
class NamesAdapter : public SAdapterBase {
public:
    explicit NamesAdapter(std::vector<std::wstring> names) : names(std::move(names)) {}

    int getCount() override { return static_cast<int>(names.size()); }
    // Builds the item from the template only while it has no children, so a reused panel keeps its
    // controls. It then writes the name into whichever of IDs 2 and 2001 the template has, and
    // hooks the remove button with ID 4.
    void getView(int position, SWindow* item, pugi::xml_node itemTemplate) override
    {
        ++views;
        if (item->GetChildrenCount() == 0)
            item->InitFromXml(itemTemplate);
        for (int id : {2, 2001}) {
            if (SWindow* text = item->FindChildByID(id))
                text->SetWindowText(names[position]);
        }
        if (SWindow* remove = item->FindChildByID(4)) {
            // The position rides on the button's user data, which OnRemove reads back to know
            // which name to erase.
            remove->SetUserData(position);
            remove->SubscribeEvent(EVT_CMD, Subscriber(&NamesAdapter::OnRemove, this));
            // Hooked on the panel as well, where OnItemCommand stops the remove button's command
            // from bubbling further.
            item->SubscribeEvent(EVT_CMD, Subscriber(&NamesAdapter::OnItemCommand, this));
        }
    }
    std::wstring getItemDesc(int position) override { return names[position]; }

    // Removes the entry from inside the click on its own button.
    bool OnRemove(EventCmd* e)
    {
        // Erases by the position stored when getView ran. notifyDataSetChanged then makes the view
        // rebuild its items, which calls getView again with the new positions.
        names.erase(names.begin() + static_cast<int>(e->sender->GetUserData()));
        notifyDataSetChanged();
        return true;
    }
    // A click on the remove button does not select the entry.
    bool OnItemCommand(EventCmd* e)
    {
        // Only ID 4 is stopped; commands from the item's other children still bubble.
        if (e->sender->GetID() == 4)
            e->bubbleUp = false;
        return true;
    }

    std::vector<std::wstring> names;
    // Counts getView calls; a test resets it to 0 before a data change to count how many items
    // were rebuilt.
    int views = 0;
};

// Records how many events reached it and the sender's text at the last one, so a test can check
// both how often a control notified and with what text.
class Counter {
public:
    bool Count(EventArgs* e)
    {
        ++count;
        lastText = e->sender->GetWindowText();
        return true;
    }
    int count = 0;
    std::wstring lastText;
};

class ControlsTest : public ::testing::Test {
protected:
    // Builds the host from the dlg_controls layout with a RecordingHost that adds the events it
    // receives to log, which Seen counts later.
    void SetUp() override
    {
        host = MakeHost<RecordingHost>(L"LAYOUT:dlg_controls", &log);
        ASSERT_TRUE(host);
    }
    void TearDown() override
    {
        // The host goes first and the queue is pumped after, so messages left by its windows are
        // handled before the next test builds a new host.
        host.reset();
        PumpMessages();
    }
    template <class T>
    T* Find(const wchar_t* name)
    {
        T* found = host->FindChildByName2<T>(name);
        EXPECT_TRUE(found) << "no " << testing::PrintToString(std::wstring(name));
        return found;
    }
    // Counts events that reached the host with this id and this sender name. A notice forwarded by
    // a parent counts under the parent's name.
    int Seen(int eventId, const std::wstring& sender) const
    {
        return static_cast<int>(std::count(log.begin(), log.end(), SeenEvent{L"host", eventId, sender}));
    }
    void Type(SRichEdit* edit, const std::wstring& text)
    {
        // Each character goes straight to the native edit window as WM_CHAR with a repeat count of
        // 1, as a key press would arrive.
        for (wchar_t c : text)
            SendMessageW(edit->GetEditHwnd(), WM_CHAR, c, 1);
    }

    EventLog log;
    std::unique_ptr<RecordingHost> host;
};

TEST_F(ControlsTest, TypingChangesTheTextAndNotifiesOncePerChange)
{
    SRichEdit* edit = Find<SRichEdit>(L"edit_name");
    ASSERT_TRUE(edit && edit->GetEditHwnd());
    Counter changes;
    edit->SubscribeEvent(EVT_RE_NOTIFY, Subscriber(&Counter::Count, &changes));

    Type(edit, L"ab");
    EXPECT_EQ(L"ab", edit->GetWindowText());
    // One notice per character, seen both by the subscriber and by the host.
    EXPECT_EQ(2, changes.count);
    EXPECT_EQ(2, Seen(EVT_RE_NOTIFY, L"edit_name"));

    SendMessageW(edit->GetEditHwnd(), WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(L"a", edit->GetWindowText());
    EXPECT_EQ(3, changes.count);

    // From code: one notice for a new text, none for the same text again.
    edit->SetWindowText(L"教师01");
    EXPECT_EQ(4, changes.count);
    EXPECT_EQ(L"教师01", changes.lastText);
    edit->SetWindowText(L"教师01");
    EXPECT_EQ(4, changes.count);

    // Without ENM_CHANGE in the mask there is no notice.
    edit->SSendMessage(EM_SETEVENTMASK, 0, 0);
    Type(edit, L"x");
    EXPECT_EQ(4, changes.count);
}

TEST_F(ControlsTest, AHandlerThatSetsTheTextAgainDoesNotLoop)
{
    SRichEdit* edit = Find<SRichEdit>(L"edit_size");
    ASSERT_TRUE(edit);
    int calls = 0;
    edit->SubscribeEvent(EVT_RE_NOTIFY, Subscriber([&](EventArgs*) {
                             ++calls;
                             if (edit->GetWindowText().size() > 2)
                                 edit->SetWindowText(L"10");
                             return true;
                         }));
    // Clearing first starts from empty. Typing gives 1 and 12, which stay, then 123, which makes
    // the handler set 10. The notice for 10 finds two characters and stops, so four or five calls
    // are expected, and the bound of 6 catches a loop.
    edit->SetWindowText(L"");
    Type(edit, L"123");
    EXPECT_EQ(L"10", edit->GetWindowText());
    EXPECT_LE(calls, 6);
}

TEST_F(ControlsTest, LimitsAndReadOnlyHoldAgainstTyping)
{
    SRichEdit* limited = Find<SRichEdit>(L"edit_short");
    SRichEdit* readOnly = Find<SRichEdit>(L"edit_readonly");
    ASSERT_TRUE(limited && readOnly);
    // The layout limits this box to six characters and keeps the read-only box's text; further
    // typed characters are dropped.
    Type(limited, L"12345678");
    EXPECT_EQ(L"123456", limited->GetWindowText());
    Type(readOnly, L"x");
    EXPECT_EQ(L"只读", readOnly->GetWindowText());
}

TEST_F(ControlsTest, ThePasswordNeverShowsInTheProbe)
{
    SRichEdit* password = Find<SRichEdit>(L"edit_password");
    ASSERT_TRUE(password);
    Type(password, L"s3cret");
    password->SetWindowText(L"s3cret!");
    EXPECT_EQ(L"s3cret!", password->GetWindowText());
    // The probe's dump of the tree must contain neither the typed nor the set password, and the
    // edit uses U+25CF as its password character.
    const std::wstring dump = SProbe::DumpTree(host.get());
    EXPECT_EQ(std::wstring::npos, dump.find(L"s3cret")) << testing::PrintToString(dump);
    EXPECT_EQ(L'\x25CF', static_cast<wchar_t>(SendMessageW(password->GetEditHwnd(), EM_GETPASSWORDCHAR, 0, 0)));
}

TEST_F(ControlsTest, TabMovesTheFocusAndEnterGoesToTheHost)
{
    SRichEdit* name = Find<SRichEdit>(L"edit_name");
    SRichEdit* password = Find<SRichEdit>(L"edit_password");
    ASSERT_TRUE(name && password);
    name->SetFocus();
    EXPECT_EQ(name->GetEditHwnd(), GetFocus());
    // Tab sent to the native edit moves both the library's focus and the Windows focus to the next
    // box.
    SendMessageW(name->GetEditHwnd(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_TRUE(password->IsFocused());
    EXPECT_EQ(password->GetEditHwnd(), GetFocus());
    // Enter and Escape do not end up as characters in the box.
    SendMessageW(password->GetEditHwnd(), WM_KEYDOWN, VK_RETURN, 1);
    SendMessageW(password->GetEditHwnd(), WM_CHAR, L'\r', 1);
    EXPECT_EQ(L"", password->GetWindowText());
}

TEST_F(ControlsTest, AComboSelectionFillsItsEditAndNotifies)
{
    SComboView* combo = Find<SComboView>(L"cbx_account");
    ASSERT_TRUE(combo && combo->GetListView() && combo->GetEditCtrl());
    EXPECT_EQ(L"edit_account", combo->GetEditCtrl()->GetName());
    auto* adapter = new NamesAdapter({L"张老师", L"李老师", L"王老师"});
    combo->GetListView()->SetAdapter(adapter);
    // The test drops its own reference after SetAdapter; later reads of adapter->names rely on the
    // list view still holding the adapter.
    adapter->Release();
    ASSERT_EQ(3, combo->GetCount());

    EXPECT_TRUE(combo->SetCurSel(1));
    EXPECT_EQ(1, combo->GetCurSel());
    EXPECT_EQ(L"李老师", combo->GetWindowText());
    EXPECT_EQ(1, Seen(EVT_CB_SELCHANGE, L"cbx_account"));
    EXPECT_EQ(1, Seen(EVT_RE_NOTIFY, L"cbx_account"));  // the edit part's notice, from the combo
    EXPECT_EQ(0, Seen(EVT_RE_NOTIFY, L"edit_account"));
    // Index 3 is past the three entries, so the call fails and the selection stays at 1.
    EXPECT_FALSE(combo->SetCurSel(3));
    EXPECT_EQ(1, combo->GetCurSel());

    // Open the list with the arrow and pick the last entry with the mouse.
    const RECT rect = combo->GetWindowRect();
    // Five pixels in from the right edge, at mid height, lands on the drop arrow.
    Click(host.get(), POINT{rect.right - 5, (rect.top + rect.bottom) / 2});
    ASSERT_TRUE(combo->IsDropped());
    HWND dropDown = combo->GetListView()->GetContainer()->GetHostHwnd();
    SItemPanel* last = combo->GetListView()->GetItemPanel(2);
    ASSERT_TRUE(last);
    const POINT at = CenterOf(last->GetChild(0));
    // The drop-down is its own window, so the mouse messages go to its handle with coordinates in
    // its client area.
    SendMessageW(dropDown, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(dropDown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(dropDown, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(2, combo->GetCurSel());
    EXPECT_EQ(L"王老师", combo->GetEditCtrl()->GetWindowText());
    EXPECT_EQ(2, Seen(EVT_CB_SELCHANGE, L"cbx_account"));

    // The remove button of an entry removes it without selecting it, from inside its own click.
    Click(host.get(), POINT{rect.right - 5, (rect.top + rect.bottom) / 2});
    SWindow* remove = combo->GetListView()->GetItemPanel(0)->FindChildByID(4);
    ASSERT_TRUE(remove);
    const POINT removeAt = CenterOf(remove);
    SendMessageW(dropDown, WM_MOUSEMOVE, 0, MAKELPARAM(removeAt.x, removeAt.y));
    SendMessageW(dropDown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(removeAt.x, removeAt.y));
    SendMessageW(dropDown, WM_LBUTTONUP, 0, MAKELPARAM(removeAt.x, removeAt.y));
    // Lets queued work from the click run before the list and the counts are checked.
    PumpMessages();
    EXPECT_EQ((std::vector<std::wstring>{L"李老师", L"王老师"}), adapter->names);
    EXPECT_EQ(2, combo->GetCount());
    // Still 2: the remove click changed the data but not the selection.
    EXPECT_EQ(2, Seen(EVT_CB_SELCHANGE, L"cbx_account"));
}

TEST_F(ControlsTest, ATileViewShowsTheItemsAndReportsClicksWithTheirPosition)
{
    STileView* list = Find<STileView>(L"lv_exams");
    ASSERT_TRUE(list);
    auto* adapter = new NamesAdapter({L"期中考试", L"期末考试", L"月考一", L"月考二", L"模拟考"});
    list->SetAdapter(adapter);
    adapter->Release();
    // Lays the items out now, so their rectangles can be compared below.
    list->UpdateLayout();
    ASSERT_EQ(5, list->GetItemCount());
    EXPECT_EQ(L"月考一", list->GetItemPanel(2)->FindChildByID(2001)->GetWindowText());
    // Two tiles of 100 px with a 4 px gap per row.
    EXPECT_EQ(list->GetItemPanel(0)->GetWindowRect().top, list->GetItemPanel(1)->GetWindowRect().top);
    EXPECT_EQ(list->GetItemPanel(0)->GetWindowRect().left, list->GetItemPanel(2)->GetWindowRect().left);
    // Items 0 and 1 share a row, and item 2 starts the next row with its top 4 px below item 0's
    // bottom.
    EXPECT_EQ(list->GetItemPanel(0)->GetWindowRect().bottom + 4, list->GetItemPanel(2)->GetWindowRect().top);

    // Hover, leave and click reach the host from the list, with the item's position.
    std::vector<std::pair<int, int>> items;
    list->SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber([&](EventArgs* e) {
                             items.emplace_back(e->id, static_cast<EventItemPanel*>(e)->iItem);
                             return true;
                         }));
    const POINT onText = CenterOf(list->GetItemPanel(3)->FindChildByID(2001));
    MouseMove(host.get(), onText);
    Click(host.get(), onText);
    // Moving to (5, 400), away from the list, raises the leave event.
    MouseMove(host.get(), POINT{5, 400});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{EVT_ITEMPANEL_CLICK, 3}}), items);
    EXPECT_EQ(3, list->GetSel());
    EXPECT_EQ(1, Seen(EVT_ITEMPANEL_HOVER, L"lv_exams"));
    EXPECT_EQ(1, Seen(EVT_ITEMPANEL_CLICK, L"lv_exams"));
    EXPECT_EQ(1, Seen(EVT_ITEMPANEL_LEAVE, L"lv_exams"));

    // A change of the data rebuilds every item from the adapter.
    adapter->names.push_back(L"补考");
    adapter->views = 0;
    adapter->notifyDataSetChanged();
    EXPECT_EQ(6, list->GetItemCount());
    // All six items go through getView, not just the new one.
    EXPECT_EQ(6, adapter->views);
    EXPECT_EQ(L"补考", list->GetItemPanel(5)->FindChildByID(2001)->GetWindowText());
    // Unset, the list lets go of the adapter and its items.
    list->SetAdapter(nullptr);
    EXPECT_EQ(0, list->GetItemCount());
}

TEST_F(ControlsTest, TabSwitchingShowsOnePageAtATime)
{
    STabCtrl* tab = Find<STabCtrl>(L"tab_pages");
    ASSERT_TRUE(tab);
    ASSERT_EQ(3, tab->GetItemCount());
    // Joins the names of the visible pages, so a single name in the result means exactly one page
    // is shown.
    auto shown = [&] {
        std::wstring names;
        for (int i = 0; i < tab->GetItemCount(); ++i) {
            if (tab->GetItem(i)->IsVisible(FALSE))
                names += tab->GetItem(i)->GetName();
        }
        return names;
    };
    EXPECT_EQ(0, tab->GetCurSel());
    EXPECT_EQ(L"home", shown());
    EXPECT_TRUE(tab->SetCurSel(L"scanner"));
    EXPECT_EQ(1, tab->GetCurSel());
    EXPECT_EQ(L"scanner", shown());
    // The page fills the control and its button takes clicks.
    Click(host.get(), CenterOf(host->FindChildByName(L"btn_scan")));
    EXPECT_EQ(1, Seen(EVT_CMD, L"btn_scan"));
    EXPECT_TRUE(tab->SetCurSel(2));
    EXPECT_EQ(L"result", shown());
    EXPECT_FALSE(tab->SetCurSel(3));
    // Neither an index past the last page nor an unknown name changes the selection.
    EXPECT_FALSE(tab->SetCurSel(L"nothing"));
    EXPECT_EQ(2, tab->GetCurSel());
    EXPECT_EQ(L"result", shown());
}

TEST_F(ControlsTest, ASpinButtonStepsItsBuddyWithinItsRange)
{
    SSpinButtonCtrl* spin = Find<SSpinButtonCtrl>(L"spin_size");
    SWindow* buddy = host->FindChildByName(L"edit_size");
    ASSERT_TRUE(spin && buddy);
    const RECT rect = spin->GetWindowRect();
    // Three pixels inside the top and bottom edges hit the up and down halves.
    const POINT up = {(rect.left + rect.right) / 2, rect.top + 3};
    const POINT down = {(rect.left + rect.right) / 2, rect.bottom - 3};
    for (int i = 0; i < 8; ++i)
        Click(host.get(), up);
    EXPECT_EQ(10, spin->GetValue());
    EXPECT_EQ(L"10", buddy->GetWindowText());
    Click(host.get(), down);
    EXPECT_EQ(L"9", buddy->GetWindowText());
    // A value typed into the buddy is where the next step starts.
    buddy->SetWindowText(L"3");
    Click(host.get(), down);
    EXPECT_EQ(L"2", buddy->GetWindowText());
    // Values outside the range are pulled to its nearest end: -7 becomes 1, and after SetRange(4,
    // 6) the value 1 becomes 4.
    spin->SetValue(-7);
    EXPECT_EQ(1, spin->GetValue());
    EXPECT_EQ(L"1", buddy->GetWindowText());
    spin->SetRange(4, 6);
    EXPECT_EQ(4, spin->GetValue());
}

TEST_F(ControlsTest, AProgressBarHoldsItsValueInRange)
{
    SProgress* progress = Find<SProgress>(L"progress_upload");
    ASSERT_TRUE(progress);
    EXPECT_EQ(40, progress->GetPercent());
    // A value past the top is held there, so 150 reads back as 100 and shows as 100%. With a range
    // of 0 to 200, 50 is 25 percent, and -1 is held at 0.
    progress->SetValue(150);
    EXPECT_EQ(100, progress->GetValue());
    EXPECT_EQ(L"100%", progress->GetProbeText());
    progress->SetRange(0, 200);
    progress->SetValue(50);
    EXPECT_EQ(25, progress->GetPercent());
    progress->SetValue(-1);
    EXPECT_EQ(0, progress->GetPercent());
}

TEST_F(ControlsTest, ARadioClickUnchecksItsSiblings)
{
    SWindow* manual = host->FindChildByName(L"radio_manual");
    SWindow* computer = host->FindChildByName(L"radio_computer");
    ASSERT_TRUE(manual && computer);
    Click(host.get(), CenterOf(computer));
    EXPECT_TRUE(computer->IsChecked());
    EXPECT_FALSE(manual->IsChecked());
    // Clicking a radio that is already checked leaves it checked.
    Click(host.get(), CenterOf(computer));
    EXPECT_TRUE(computer->IsChecked());
}

TEST_F(ControlsTest, GifPlayersMoveOnWithTheTimelineWhileShown)
{
    SGifPlayer* gif = Find<SGifPlayer>(L"gif_loading");
    SGifPlayer* states = Find<SGifPlayer>(L"gif_states");
    ASSERT_TRUE(gif && states);
    ASSERT_EQ(3, gif->GetFrameCount());
    auto* frames = static_cast<SSkinGif*>(gif->GetSkin());
    EXPECT_EQ((std::vector<int>{50, 100, 200}),
              (std::vector<int>{frames->GetFrameDelay(0), frames->GetFrameDelay(1), frames->GetFrameDelay(2)}));
    auto tick = [&](int count) {
        for (int i = 0; i < count; ++i)
            host->SendMessage(WM_TIMER, SHostWnd::kTimelineTimerId, 0);
    };
    tick(4);  // 40 ms
    EXPECT_EQ(0, gif->GetFrame());
    tick(1);  // 50 ms: the first frame's delay is over
    EXPECT_EQ(1, gif->GetFrame());
    EXPECT_EQ(1, states->GetFrame());
    // 150 ms is the 50 ms and 100 ms delays of frames 0 and 1 together, so the player has just
    // entered frame 2.
    tick(10);  // 150 ms
    EXPECT_EQ(2, gif->GetFrame());
    EXPECT_EQ(3, states->GetFrame());
    // The pixel at the player's centre shows which frame was drawn; frames 2 and 0 give different
    // values.
    EXPECT_EQ(0x0000FFu, PixelAt(host.get(), CenterOf(gif)));

    // Hidden, a player leaves the timeline and stands still.
    gif->SetVisible(FALSE);
    EXPECT_FALSE(gif->IsPlaying());
    tick(30);
    EXPECT_EQ(2, gif->GetFrame());
    gif->SetVisible(TRUE);
    EXPECT_TRUE(gif->IsPlaying());
    tick(20);
    // Hidden time does not count. The 20 ticks are 200 ms, exactly frame 2's delay, so the
    // three-frame animation wraps back to frame 0.
    EXPECT_EQ(0, gif->GetFrame());
    EXPECT_EQ(0xFF0000u, PixelAt(host.get(), CenterOf(gif)));
}

TEST_F(ControlsTest, TheHoveredControlGivesTheTipAndTheCursor)
{
    SWindow* button = host->FindChildByName(L"btn_hand");
    ASSERT_TRUE(button);
    MouseMove(host.get(), CenterOf(button));
    EXPECT_EQ(L"打开首页", host->GetCurrentTip());
    // WM_SETCURSOR for the client area lets the hovered control choose the cursor, here the system
    // hand.
    host->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(host->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor());
    MouseMove(host.get(), CenterOf(host->FindChildByName(L"edit_readonly")));
    // Hovering a control without a tip clears the current tip.
    EXPECT_EQ(L"", host->GetCurrentTip());
}

TEST_F(ControlsTest, TheProbeSelectsPagesAndItsTextsNotify)
{
    Counter changes;
    host->FindChildByName(L"edit_name")->SubscribeEvent(EVT_RE_NOTIFY, Subscriber(&Counter::Count, &changes));
    std::wstring answer;
    EXPECT_TRUE(SProbe::RunCommand(host.get(), L"settext edit_name 王老师", &answer));
    EXPECT_EQ(1, changes.count);
    // Index 1 exists. Index 9 is past the pages, and select fails on a control that has no pages.
    EXPECT_TRUE(SProbe::RunCommand(host.get(), L"select tab_pages 1", &answer)) << answer;
    EXPECT_FALSE(SProbe::RunCommand(host.get(), L"select tab_pages 9", &answer));
    EXPECT_FALSE(SProbe::RunCommand(host.get(), L"select edit_name 0", &answer));
    const std::wstring dump = SProbe::DumpTree(host.get());
    // The dump shows the tab's selection as page=index:name.
    EXPECT_NE(std::wstring::npos, dump.find(L"text=\"page=1:scanner\"")) << testing::PrintToString(dump);
    EXPECT_NE(std::wstring::npos, dump.find(L"text=\"王老师\""));
}

TEST(MessageBoxSeam, AHandlerAnswersInPlaceOfThePerson)
{
    std::vector<std::wstring> seen;
    MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
        seen.push_back(caption + L"|" + text);
        // MB_OK is 0, so only types carrying the MB_OKCANCEL bit get IDCANCEL.
        return (type & MB_OKCANCEL) ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(IDCANCEL, SMessageBox(nullptr, L"是否安装？", L"提示:", MB_OKCANCEL));
    EXPECT_EQ(IDOK, SMessageBox(nullptr, L"内容", L"提醒", MB_OK));
    EXPECT_EQ((std::vector<std::wstring>{L"提示:|是否安装？", L"提醒|内容"}), seen);
    // Restores the handler that was in place before, so later code gets the earlier behaviour.
    SetMessageBoxHandler(previous);
}

TEST(TranslucentHost, RendersWithPerPixelAlpha)
{
    auto host = MakeHost(L"LAYOUT:dlg_translucent");
    ASSERT_TRUE(host);
    // The layered style is what lets the host keep alpha per pixel.
    EXPECT_TRUE(GetWindowLongPtrW(host->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"kit_translucent.png";
    ASSERT_TRUE(SProbe::RenderToPng(host.get(), path));
    Gdiplus::Bitmap png(path.c_str());
    ASSERT_EQ(120u, png.GetWidth());
    Gdiplus::Color clear, glass, solid;
    // (60, 70) is fully clear, and (60, 40) is half-transparent red within 2 to allow for
    // rounding. (5, 5) is opaque with full blue.
    png.GetPixel(60, 70, &clear);
    png.GetPixel(60, 40, &glass);
    png.GetPixel(5, 5, &solid);
    EXPECT_EQ(0, clear.GetA());
    EXPECT_NEAR(0x80, glass.GetA(), 2);
    EXPECT_NEAR(0xFF, glass.GetR(), 2);
    EXPECT_EQ(0xFF, solid.GetA());
    EXPECT_EQ(0xFF, solid.GetB());
    EXPECT_TRUE(host->AnimateHostWindow(200, AW_CENTER | AW_HIDE));
    EXPECT_FALSE(IsWindowVisible(host->m_hWnd));
}

TEST(ShellNotifyIcon, FillsItsRecordAndCutsTheTip)
{
    SShellNotifyIcon icon;
    EXPECT_FALSE(icon.Show());  // nothing to show before Create
    icon.Create(nullptr, nullptr, 2125, std::wstring(200, L'提'));
    const NOTIFYICONDATAW& data = icon.GetData();
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), data.cbSize);
    // The id is 100 although Create was not given one.
    EXPECT_EQ(100u, data.uID);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), data.uFlags);
    EXPECT_EQ(2125u, data.uCallbackMessage);
    // The 200-character tip is cut to 127 characters, leaving room for the terminator in the
    // 128-character tip field.
    EXPECT_EQ(127u, icon.GetTip().size());
    icon.SetTip(L"OmbiMarking");
    EXPECT_EQ(L"OmbiMarking", icon.GetTip());
}

TEST(Gallery, RendersEveryControl)
{
    auto host = MakeHost(L"LAYOUT:dlg_controls");
    ASSERT_TRUE(host);
    auto* list = host->FindChildByName2<STileView>(L"lv_exams");
    auto* adapter = new NamesAdapter({L"期中考试", L"期末考试", L"月考一"});
    list->SetAdapter(adapter);
    adapter->Release();
    host->FindChildByName2<SRichEdit>(L"edit_name")->SetWindowText(L"teacher01");
    host->FindChildByName2<SRichEdit>(L"edit_password")->SetWindowText(L"secret");
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"kit_gallery.png";
    // Only checks that the fully populated layout renders to a file; the image stays in the temp
    // folder.
    EXPECT_TRUE(SProbe::RenderToPng(host.get(), path));
}

}  // namespace
