// Real mouse messages at control centres: commands, hover and leave, skin states, focus,
// dragging, and the order in which subscribers and the host's handler see events.
#include "kit_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace soui;
using namespace kit_test;

namespace {

// The events of one kind from named controls (the unnamed root fires for the bare background).
std::vector<SeenEvent> OfKind(const EventLog& log, int id)
{
    std::vector<SeenEvent> result;
    // Filtering keeps the log's arrival order, so the result can be compared with an expected
    // sequence. An event is kept only if its id matches and its sender has a non-empty name.
    std::copy_if(log.begin(), log.end(), std::back_inserter(result),
                 [id](const SeenEvent& e) { return e.id == id && !e.sender.empty(); });
    return result;
}

// Each test gets a fresh log and a RecordingHost built from dlg_events. Its answer flag stays
// false, so the host reports every event as not handled.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // MakeHost creates the window at 100,100, sends WM_INITDIALOG and shows it without
        // activating it. It returns null when the layout cannot be loaded, and the ASSERT stops
        // the test there.
        host = MakeHost<RecordingHost>(L"LAYOUT:dlg_events", &log);
        ASSERT_TRUE(host);
    }

    SWindow* Find(const wchar_t* name)
    {
        SWindow* window = host->FindChildByName(name);
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
        // returning void. A missing name therefore marks the test failed and prints the name, but
        // the null pointer is still returned.
        EXPECT_NE(nullptr, window) << testing::PrintToString(std::wstring(name));
        return window;
    }

    EventLog log;
    std::unique_ptr<RecordingHost> host;
};

}  // namespace

TEST_F(EventsTest, AClickAtAControlsCentreFiresItsCommandOnce)
{
    // clicked is the control under the pointer and sender is the control expected to fire. The two
    // differ only where a control lets the mouse through to one beneath it.
    const struct {
        const wchar_t* clicked;
        const wchar_t* sender;
    } cases[] = {
        {L"btn_ok", L"btn_ok"},
        {L"btn_img", L"btn_img"},
        {L"chk_remember", L"chk_remember"},
        {L"btn_inner", L"btn_inner"},
        {L"btn_close", L"btn_close"},
        // A text lets the mouse through to the button beneath it.
        {L"text_over_button", L"btn_under_text"},
    };
    for (const auto& c : cases) {
        // The log is cleared for each case so an expectation covers only its own click. Hover and
        // leave events from moving between controls stay in the log, but OfKind drops them.
        log.clear();
        Click(host.get(), CenterOf(Find(c.clicked)));
        // There must be exactly one EVT_CMD, seen by the host and sent by the expected control.
        EXPECT_EQ((EventLog{{L"host", EVT_CMD, c.sender}}), OfKind(log, EVT_CMD))
            << testing::PrintToString(std::wstring(c.clicked));
    }
}

TEST_F(EventsTest, NoCommandWithoutAClickInsideAnEnabledControl)
{
    // The bare background.
    Click(host.get(), POINT{390, 290});
    // Pressed on a button, released outside it.
    POINT ok = CenterOf(Find(L"btn_ok"));
    // The pointer is moved onto the button first, so the button is the hovered control when the
    // press arrives.
    MouseMove(host.get(), ok);
    host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ok.x, ok.y));
    // The pointer is dragged off with the button held, then released on the background point
    // 390,290.
    host->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(390, 290));
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(390, 290));
    // A disabled button.
    Click(host.get(), CenterOf(Find(L"btn_disabled")));
    // A disabled parent disables its children.
    Find(L"panel")->EnableWindow(FALSE);
    // btn_inner itself stays enabled here, so only the disabled panel can stop its command.
    Click(host.get(), CenterOf(Find(L"btn_inner")));
    // None of the four attempts above may produce a command.
    EXPECT_TRUE(OfKind(log, EVT_CMD).empty());

    // A double-click gives the first click's command only.
    host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ok.x, ok.y));
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(ok.x, ok.y));
    // The sequence is down, up, double-click, up, as Windows sends a double click. An expected
    // count of 1 means the double-click press must not count as a second click.
    host->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(ok.x, ok.y));
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(ok.x, ok.y));
    EXPECT_EQ(1u, OfKind(log, EVT_CMD).size());
}

TEST_F(EventsTest, AClickOnAFocusableButtonHoversFocusesThenCommands)
{
    Click(host.get(), CenterOf(Find(L"btn_ok")));
    // The hover comes from the move that Click makes before pressing. Focus arrives before the
    // command.
    EXPECT_EQ((EventLog{{L"host", EVT_MOUSE_HOVER, L"btn_ok"},
                        {L"host", EVT_SETFOCUS, L"btn_ok"},
                        {L"host", EVT_CMD, L"btn_ok"}}),
              log);
    EXPECT_TRUE(Find(L"btn_ok")->IsFocused());

    log.clear();
    Click(host.get(), CenterOf(Find(L"btn_img")));
    // Click moves the pointer before pressing, so the leave/hover pair comes before focus passes
    // from btn_ok to btn_img.
    EXPECT_EQ((EventLog{{L"host", EVT_MOUSE_LEAVE, L"btn_ok"},
                        {L"host", EVT_MOUSE_HOVER, L"btn_img"},
                        {L"host", EVT_KILLFOCUS, L"btn_ok"},
                        {L"host", EVT_SETFOCUS, L"btn_img"},
                        {L"host", EVT_CMD, L"btn_img"}}),
              log);
}

TEST_F(EventsTest, HoverAndLeaveFollowTheMouse)
{
    MouseMove(host.get(), CenterOf(Find(L"btn_ok")));
    POINT inside = CenterOf(Find(L"btn_ok"));
    // A point 3 pixels right of the centre is still inside btn_ok, so no second hover may be
    // logged.
    inside.x += 3;
    MouseMove(host.get(), inside);  // still the same control: nothing new
    EXPECT_EQ((EventLog{{L"host", EVT_MOUSE_HOVER, L"btn_ok"}}), log);

    log.clear();
    MouseMove(host.get(), CenterOf(Find(L"btn_img")));
    EXPECT_EQ((EventLog{{L"host", EVT_MOUSE_LEAVE, L"btn_ok"}, {L"host", EVT_MOUSE_HOVER, L"btn_img"}}), log);

    log.clear();
    // WM_MOUSELEAVE with no arguments means the pointer left the whole host. It ends the hover on
    // whichever control had it.
    host->SendMessage(WM_MOUSELEAVE);  // the mouse left the window
    EXPECT_EQ((EventLog{{L"host", EVT_MOUSE_LEAVE, L"btn_img"}}), log);

    // Controls under a disabled parent get no hover.
    log.clear();
    Find(L"panel")->EnableWindow(FALSE);
    MouseMove(host.get(), CenterOf(Find(L"btn_inner")));
    // Not even panel itself logs a hover here.
    EXPECT_TRUE(log.empty());
}

TEST_F(EventsTest, TheSkinStateFollowsTheMouse)
{
    SWindow* button = Find(L"btn_img");
    const POINT center = CenterOf(button);
    // Each constant is a colour in PixelAt's 0xRRGGBB form, read at the button's centre.
    const DWORD normal = 0x3366CC, hover = 0x33AA55, pushed = 0xCC3333, disabled = 0x999999;

    EXPECT_EQ(normal, PixelAt(host.get(), center));
    MouseMove(host.get(), center);
    EXPECT_EQ(hover, PixelAt(host.get(), center));
    host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(center.x, center.y));
    EXPECT_EQ(pushed, PixelAt(host.get(), center));
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(center.x, center.y));
    // After the release the pointer is still over the button, so the state goes back to hover, not
    // normal.
    EXPECT_EQ(hover, PixelAt(host.get(), center));
    // Moving to the background ends the hover and returns the button to normal.
    MouseMove(host.get(), POINT{390, 290});
    EXPECT_EQ(normal, PixelAt(host.get(), center));
    button->EnableWindow(FALSE);
    EXPECT_EQ(disabled, PixelAt(host.get(), center));
    MouseMove(host.get(), center);
    // The disabled state wins over hover: the colour stays the same even with the pointer back on
    // the button.
    EXPECT_EQ(disabled, PixelAt(host.get(), center));
}

TEST_F(EventsTest, SubscribersSeeAnEventBeforeTheHostsHandler)
{
    SWindow* ok = Find(L"btn_ok");
    RecordingSubscriber first(L"first", &log), second(L"second", &log);
    ASSERT_TRUE(ok->SubscribeEvent(EVT_CMD, Subscriber(&RecordingSubscriber::OnEvent, &first)));
    ASSERT_TRUE(ok->SubscribeEvent(EVT_CMD, Subscriber(&RecordingSubscriber::OnEvent, &second)));
    // A second subscription of the same member function on the same object is refused, so first
    // receives each event only once.
    EXPECT_FALSE(ok->SubscribeEvent(EVT_CMD, Subscriber(&RecordingSubscriber::OnEvent, &first)))
        << "the same handler twice";

    Click(host.get(), CenterOf(ok));
    // Subscribers run in the order they subscribed, and the host's OnFireEvent runs last.
    EXPECT_EQ((EventLog{{L"first", EVT_CMD, L"btn_ok"}, {L"second", EVT_CMD, L"btn_ok"}, {L"host", EVT_CMD, L"btn_ok"}}),
              OfKind(log, EVT_CMD));

    // A subscriber can keep the event from the host.
    log.clear();
    // With stopBubble set, OnEvent clears bubbleUp, which keeps the event from the host. first
    // still runs because it comes earlier in the order.
    second.stopBubble = true;
    Click(host.get(), CenterOf(ok));
    EXPECT_EQ((EventLog{{L"first", EVT_CMD, L"btn_ok"}, {L"second", EVT_CMD, L"btn_ok"}}), OfKind(log, EVT_CMD));

    log.clear();
    // Unsubscribing matches the same function and object pair that was used to subscribe.
    ASSERT_TRUE(ok->UnsubscribeEvent(EVT_CMD, Subscriber(&RecordingSubscriber::OnEvent, &second)));
    Click(host.get(), CenterOf(ok));
    EXPECT_EQ((EventLog{{L"first", EVT_CMD, L"btn_ok"}, {L"host", EVT_CMD, L"btn_ok"}}), OfKind(log, EVT_CMD));
}

TEST_F(EventsTest, ACheckBoxTogglesBeforeItsCommandIsSeen)
{
    SWindow* check = Find(L"chk_remember");
    std::vector<bool> seen;
    // The handler reads the check state while the command is being delivered. A result of true
    // then false shows the state had already flipped each time.
    check->SubscribeEvent(EVT_CMD, Subscriber([&seen](EventArgs* e) {
        seen.push_back(e->sender->IsChecked() != FALSE);
        return true;
    }));
    Click(host.get(), CenterOf(check));
    Click(host.get(), CenterOf(check));
    EXPECT_EQ((std::vector<bool>{true, false}), seen);
}

TEST_F(EventsTest, DraggingTheCaptionMovesTheWindowAndItsButtonsStillClick)
{
    RECT before;
    GetWindowRect(host->m_hWnd, &before);
    const POINT grip = {300, 15};
    // The trace below only holds if 300,15 is on caption_bar. The ASSERT stops the test early if
    // it is not.
    ASSERT_EQ(Find(L"caption_bar"), host->GetRoot()->SwndFromPoint(grip));
    host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    // The window follows; the next point is relative to where the window is by then.
    host->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x + 30, grip.y + 20));
    // After the first move the window has shifted by 30,20, so the grip is back at 300,15 in
    // client coordinates. Moving to 305,5 adds a further 5,-10, for a total shift of 35,10.
    host->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x + 5, grip.y - 10));
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(grip.x + 5, grip.y - 10));
    RECT after;
    GetWindowRect(host->m_hWnd, &after);
    EXPECT_EQ(before.left + 35, after.left);
    EXPECT_EQ(before.top + 10, after.top);

    log.clear();
    Click(host.get(), CenterOf(Find(L"btn_close")));
    // A plain click on a button in the caption fires its command and leaves the window where it
    // is.
    EXPECT_EQ((EventLog{{L"host", EVT_CMD, L"btn_close"}}), OfKind(log, EVT_CMD));
    RECT still;
    GetWindowRect(host->m_hWnd, &still);
    EXPECT_EQ(after.left, still.left);
}
