// Host windows: creation from layouts, the message map chain, centring, the main window ending
// the loop, destruction from inside a handler, and the test probe.
#include "kit_test_support.h"

#include <gtest/gtest.h>

using namespace soui;
using namespace kit_test;

namespace {

// A program's window class: its own map first, the host's for the rest.
class ChainedHost : public SHostWnd {
public:
    ChainedHost(LPCWSTR layout, EventLog* log) : SHostWnd(layout), log_(log) {}

    // Every message is recorded before the host's map sees it. WM_INITDIALOG is answered here with
    // 1. While swallowButtonDown is set, WM_LBUTTONDOWN ends here with 0, so the host never sees
    // the press. All other messages fall through to SHostWnd's map.
    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override
    {
        seen.push_back(message);
        if (message == WM_INITDIALOG) {
            result = 1;
            return TRUE;
        }
        if (message == WM_LBUTTONDOWN && swallowButtonDown) {
            result = 0;
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
    }

    BOOL OnFireEvent(EventArgs* e) override
    {
        log_->push_back({L"host", e->id, e->nameFrom});
        // The window is destroyed from inside its own command handler. The test then checks that
        // dispatch ends quietly and that the window can be created again.
        if (e->id == EVT_CMD && e->nameFrom == L"btn_ok" && destroyOnOk)
            DestroyWindow();
        return TRUE;
    }

    // The ids of all messages that reach this map, in arrival order, for Saw to search.
    std::vector<UINT> seen;
    bool swallowButtonDown = false;
    bool destroyOnOk = false;

private:
    EventLog* log_;
};

// Posts WM_QUIT with exit code 99. A loop ended by this guard can then be told apart from one
// ended by the main window, which the test expects to give 0.
void CALLBACK QuitAfterTimeout(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(99);
}

// A linear search over the recorded message ids.
bool Saw(const std::vector<UINT>& seen, UINT message)
{
    return std::find(seen.begin(), seen.end(), message) != seen.end();
}

// A plain window that keeps the text of the last WM_COPYDATA it received.
class CopyDataReceiver {
public:
    CopyDataReceiver()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KitTestCopyDataReceiver";
        // The class is registered each time a receiver is built. A repeat registration of the same
        // name fails, but the class stays registered, so CreateWindowW still succeeds.
        RegisterClassW(&windowClass);
        // The 1x1 popup is never shown; it exists only as a target for WM_COPYDATA.
        hwnd = CreateWindowW(L"KitTestCopyDataReceiver", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    }
    ~CopyDataReceiver() { DestroyWindow(hwnd); }

    HWND hwnd;
    // The field is static because Proc is a plain static window procedure with no access to an
    // instance.
    static std::wstring received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COPYDATA) {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Only data tagged with the probe's id is kept, and it is read as a null-terminated
            // wide string.
            if (data->dwData == SProbe::kCopyDataId)
                received.assign(static_cast<const wchar_t*>(data->lpData));
            // Every WM_COPYDATA is reported as handled, whatever its tag.
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};
std::wstring CopyDataReceiver::received;

std::wstring SendProbeCommand(SHostWnd* host, HWND replyTo, const std::wstring& command)
{
    // Clearing first means a command that gets no reply yields an empty string instead of the
    // previous answer.
    CopyDataReceiver::received.clear();
    // cbData counts the terminator. For example, "dump" gives (4 + 1) * 2 = 10 bytes, since
    // wchar_t is 2 bytes on Windows.
    COPYDATASTRUCT data = {SProbe::kCopyDataId, static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)),
                           const_cast<wchar_t*>(command.c_str())};
    // wParam carries the window to answer. The reply is read as soon as SendMessage returns, so
    // the host's answer must reach replyTo within this call.
    LRESULT handled = host->SendMessage(WM_COPYDATA, reinterpret_cast<WPARAM>(replyTo), reinterpret_cast<LPARAM>(&data));
    // A zero result means the host did not take the message, which shows up as the marker text.
    return handled ? CopyDataReceiver::received : L"(not handled)";
}

}  // namespace

TEST(HostWindow, TakesItsSizeFromTheLayoutOrTheCaller)
{
    SHostWnd layoutSized(L"LAYOUT:dlg_events");
    // A zero width and height make the window take its size from the layout: 400 x 300.
    ASSERT_TRUE(layoutSized.Create(nullptr, 0, 0, 0, 0));
    RECT rect;
    GetWindowRect(layoutSized.m_hWnd, &rect);
    EXPECT_EQ(400, rect.right - rect.left);
    EXPECT_EQ(300, rect.bottom - rect.top);
    wchar_t title[64] = {};
    GetWindowTextW(layoutSized.m_hWnd, title, 64);
    EXPECT_STREQ(L"Ombi测试窗口", title) << "the title comes from the string table";
    EXPECT_NE(0, SendMessageW(layoutSized.m_hWnd, WM_GETICON, ICON_SMALL, 0)) << "smallIcon";

    SHostWnd callerSized(L"dlg_events");  // the type may be left out
    // The caller's rectangle 10,20 to 510,42 gives a 500 x 22 window, overriding the layout's
    // size.
    ASSERT_TRUE(callerSized.Create(nullptr, RECT{10, 20, 510, 42}));
    GetWindowRect(callerSized.m_hWnd, &rect);
    EXPECT_EQ(500, rect.right - rect.left);
    EXPECT_EQ(22, rect.bottom - rect.top);
    EXPECT_EQ(500, callerSized.GetRoot()->GetWindowRect().right) << "the root fills the window";

    SHostWnd missing(L"LAYOUT:no_such_layout");
    // An unknown layout makes Create return null and leaves no window behind.
    EXPECT_EQ(nullptr, missing.Create(nullptr));
    EXPECT_FALSE(missing.IsWindow());
}

TEST(HostWindow, TheSubclassMapRunsFirstAndPassesTheRestOn)
{
    EventLog log;
    auto host = MakeHost<ChainedHost>(L"LAYOUT:dlg_events", &log);
    ASSERT_TRUE(host);
    EXPECT_TRUE(Saw(host->seen, WM_CREATE));
    EXPECT_TRUE(Saw(host->seen, WM_INITDIALOG)) << "sent by the caller after Create";

    SWindow* ok = host->FindChildByName(L"btn_ok");
    // With presses swallowed, the release alone does not form a click, so no command is logged.
    host->swallowButtonDown = true;
    Click(host.get(), CenterOf(ok));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const SeenEvent& e) { return e.id == EVT_CMD; }));

    host->swallowButtonDown = false;
    Click(host.get(), CenterOf(ok));
    // The whole log is counted, so this also confirms that the swallowed click added no command.
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const SeenEvent& e) { return e.id == EVT_CMD; }));
}

TEST(HostWindow, AWindowDestroyedByItsOwnClickHandlerGoesQuietly)
{
    EventLog log;
    auto host = MakeHost<ChainedHost>(L"LAYOUT:dlg_events", &log);
    ASSERT_TRUE(host);
    host->destroyOnOk = true;
    Click(host.get(), CenterOf(host->FindChildByName(L"btn_ok")));
    EXPECT_FALSE(host->IsWindow());
    // GetRoot returns null once the window is gone.
    EXPECT_EQ(nullptr, host->GetRoot());
    // It can be made again.
    ASSERT_TRUE(host->Create(nullptr));
    EXPECT_NE(nullptr, host->FindChildByName(L"btn_ok"));
}

TEST(HostWindow, DestroyingTheMainWindowEndsTheMessageLoop)
{
    SHostWnd normal(L"LAYOUT:dlg_events");
    ASSERT_TRUE(normal.Create(nullptr));
    normal.DestroyWindow();
    MSG message;
    // Only a WM_QUIT is looked for, and it is removed if present, so nothing is left for the loop
    // below.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "only the main window quits";

    SHostWnd main(L"LAYOUT:dlg_appmain");
    ASSERT_TRUE(main.Create(nullptr));
    main.ShowWindow(SW_SHOWNOACTIVATE);
    // Posting queues WM_CLOSE so that it is handled inside loop.Run, where the resulting quit ends
    // the loop.
    main.PostMessage(WM_CLOSE);
    // A guard that ends a loop that would otherwise run on.
    UINT_PTR guard = SetTimer(nullptr, 0, 5000, QuitAfterTimeout);
    SMessageLoop loop;
    int exitCode = loop.Run();
    // The guard is killed so that it cannot post a quit with code 99 into a later test.
    KillTimer(nullptr, guard);
    EXPECT_EQ(0, exitCode);
    EXPECT_FALSE(main.IsWindow());
}

TEST(HostWindow, CentresOverAVisibleWindowOrOnTheWorkArea)
{
    SHostWnd owner(L"LAYOUT:dlg_events");
    // The owner is placed at 100,50 with the layout's size of 400 x 300.
    ASSERT_TRUE(owner.Create(nullptr, 100, 50, 0, 0));
    owner.ShowWindow(SW_SHOWNOACTIVATE);
    SHostWnd child(L"LAYOUT:dlg_appmain");
    ASSERT_TRUE(child.Create(owner.m_hWnd, 0, 0, 0, 0));
    ASSERT_TRUE(child.CenterWindow(owner.m_hWnd));
    RECT rect;
    GetWindowRect(child.m_hWnd, &rect);
    // The child is 120 x 80. (400 - 120) / 2 = 140 gives a left of 240, and (300 - 80) / 2 = 110
    // gives a top of 160.
    EXPECT_EQ(100 + (400 - 120) / 2, rect.left);
    EXPECT_EQ(50 + (300 - 80) / 2, rect.top);

    owner.ShowWindow(SW_HIDE);
    // With the owner hidden, the same call centres the child on the work area instead.
    ASSERT_TRUE(child.CenterWindow(owner.m_hWnd));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(child.m_hWnd, &rect);
    EXPECT_EQ(work.left + (work.right - work.left - 120) / 2, rect.left);
    EXPECT_EQ(work.top + (work.bottom - work.top - 80) / 2, rect.top);

    // With no window named, the owner counts, never whatever window happens to be active.
    SHostWnd stranger(L"LAYOUT:dlg_events");
    ASSERT_TRUE(stranger.Create(nullptr, 0, 0, 0, 0));
    stranger.ShowWindow(SW_SHOWNORMAL);
    SetActiveWindow(stranger.m_hWnd);
    owner.ShowWindow(SW_SHOWNOACTIVATE);
    // The owner was given at Create, so the call lands on 240,160 again even though stranger is
    // the active window.
    ASSERT_TRUE(child.CenterWindow());
    GetWindowRect(child.m_hWnd, &rect);
    EXPECT_EQ(100 + (400 - 120) / 2, rect.left);
    EXPECT_EQ(50 + (300 - 80) / 2, rect.top);
}

TEST(Probe, DumpsTheTreeFiresEventsAndSetsTextsByName)
{
    EventLog log;
    auto host = MakeHost<RecordingHost>(L"LAYOUT:dlg_events", &log);
    ASSERT_TRUE(host);
    // btn_img is hidden so the dump must report visible=0 for it.
    host->FindChildByName(L"btn_img")->SetVisible(FALSE);
    const std::wstring dump = SProbe::DumpTree(host.get());
    // Each dump line begins after a newline and is indented two spaces per level. btn_ok, a child
    // of the root, has 2 spaces; btn_inner, inside panel, has 4. skin=- marks a control without a
    // skin.
    EXPECT_NE(std::wstring::npos,
              dump.find(L"\n  btn_ok class=button visible=1 enabled=1 checked=0 text=\"确定\" skin=- rect=20,50,120,80\n"))
        << testing::PrintToString(dump);
    EXPECT_NE(std::wstring::npos, dump.find(L"btn_img class=imgbtn visible=0 enabled=1 checked=0 text=\"\" skin=skin_btn_states"));
    EXPECT_NE(std::wstring::npos, dump.find(L"btn_disabled class=button visible=1 enabled=0"));
    EXPECT_NE(std::wstring::npos, dump.find(L"\n    btn_inner class=button")) << "children are indented";

    // FireEvent finds the control by name and delivers the event to the host as if that control
    // had sent it.
    EXPECT_TRUE(SProbe::FireEvent(host.get(), L"btn_inner", EVT_MOUSE_HOVER));
    EXPECT_EQ((EventLog{{L"host", EVT_MOUSE_HOVER, L"btn_inner"}}), log);
    EXPECT_FALSE(SProbe::FireEvent(host.get(), L"no_such_control", EVT_CMD));
    EXPECT_TRUE(SProbe::SetText(host.get(), L"btn_ok", L"好的"));
    EXPECT_EQ(L"好的", host->FindChildByName(L"btn_ok")->GetWindowText());
}

TEST(Probe, AnswersCommandsFromOtherWindowsOnlyWhenEnabled)
{
    EventLog log;
    auto host = MakeHost<RecordingHost>(L"LAYOUT:dlg_events", &log);
    ASSERT_TRUE(host);
    CopyDataReceiver receiver;
    ASSERT_TRUE(receiver.hwnd);

    // The probe is off by default, so the host leaves WM_COPYDATA unhandled.
    EXPECT_EQ(L"(not handled)", SendProbeCommand(host.get(), receiver.hwnd, L"dump"));

    // The switch lives on the application, which the whole test run shares, so it is turned off
    // again at the end.
    SApplication::GetInstance()->EnableProbe(true);
    EXPECT_NE(std::wstring::npos, SendProbeCommand(host.get(), receiver.hwnd, L"dump").find(L"btn_ok class=button"));
    // Everything after the control's name becomes the text, spaces included.
    EXPECT_EQ(L"ok", SendProbeCommand(host.get(), receiver.hwnd, L"settext btn_ok 开始 扫描"));
    EXPECT_EQ(L"开始 扫描", host->FindChildByName(L"btn_ok")->GetWindowText());
    // fire names a control and an event id; the host then logs a command from btn_ok.
    EXPECT_EQ(L"ok", SendProbeCommand(host.get(), receiver.hwnd, L"fire btn_ok 10000"));
    EXPECT_EQ((EventLog{{L"host", EVT_CMD, L"btn_ok"}}), log);
    // An unknown control and an unknown command each get their own error reply.
    EXPECT_EQ(L"error: fire failed", SendProbeCommand(host.get(), receiver.hwnd, L"fire nothing 10000"));
    EXPECT_EQ(L"error: unknown command", SendProbeCommand(host.get(), receiver.hwnd, L"format c:"));
    SApplication::GetInstance()->EnableProbe(false);
}
