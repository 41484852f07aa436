// The toast "系统提示": its countdown against a test clock (no real seconds pass), its buttons, a
// second toast over a running one, and the notice window. Pictures go to screenshots\.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QuarneBase/ICallbackTimer.h>
#include <soui/SEvents.h>
#include <soui/SProbe.h>

#include "ToastDlg/NotifyDlg.h"
#include "ToastDlg/ToastDlg.h"
#include "ToastDlg/ToastTimer.h"
#include "UIAdapter.h"

namespace {

// One-shot timers on a clock the test moves: Tick jumps to the next due timer and delivers it.
class TestClock : public IToastTimer {
public:
    // Virtual milliseconds since the test began. Only Tick moves it, to the due time of the timer
    // it delivers.
    ULONG now = 0;

    // Releases the reference SetTimer took for each timer that is still armed.
    ~TestClock()
    {
        for (const Armed& timer : m_armed)
            timer.sink->Release();
    }

    // The sink gets a reference so it stays alive while armed. Due times are absolute:
    // SetTimer(1000) at now 3000 is due at 4000. Ids count up from 1 and are not reused.
    HRESULT SetTimer(ULONG milliseconds, ICallbackTimer* sink, ULONG* timerId) override
    {
        sink->AddRef();
        m_armed.push_back({m_nextId, now + milliseconds, sink});
        *timerId = m_nextId++;
        return S_OK;
    }

    // An unknown id gives S_FALSE. Because Tick removes a timer once it is delivered, killing a
    // one-shot timer after it fired also gives S_FALSE.
    HRESULT KillTimer(ULONG timerId) override
    {
        auto found = std::find_if(m_armed.begin(), m_armed.end(), [&](const Armed& t) { return t.id == timerId; });
        if (found == m_armed.end())
            return S_FALSE;
        found->sink->Release();
        m_armed.erase(found);
        return S_OK;
    }

    size_t ArmedCount() const { return m_armed.size(); }

    // Delivers the next due tick; false when no timer runs.
    bool Tick()
    {
        if (m_armed.empty())
            return false;
        // When due times tie, min_element returns the first armed, so timers set for the same
        // moment fire in the order they were set.
        auto next = std::min_element(m_armed.begin(), m_armed.end(),
                                     [](const Armed& a, const Armed& b) { return a.due < b.due; });
        // The timer is copied before erase, which invalidates next. It is erased before OnTimer so
        // that a sink re-arming inside the callback adds a new entry that is not lost.
        const Armed timer = *next;
        m_armed.erase(next);
        // now moves before the callback, so a timer set inside OnTimer is due relative to the
        // delivery time.
        now = timer.due;
        timer.sink->OnTimer(timer.id, 0, now);
        // The reference is released after OnTimer so the sink stays alive through its own
        // callback.
        timer.sink->Release();
        return true;
    }

    // A tick as it would come from some other timer of the same sink.
    void StrayTick(ICallbackTimer* sink) { sink->OnTimer(0x7777, 0, now); }
    // Returns the first armed timer's sink, not necessarily the earliest due; null when no timer
    // is armed.
    ICallbackTimer* AnySink() const { return m_armed.empty() ? nullptr : m_armed.front().sink; }

private:
    struct Armed {
        ULONG id;
        ULONG due;
        ICallbackTimer* sink;
    };
    std::vector<Armed> m_armed;
    ULONG m_nextId = 1;
};

void PumpMessages()
{
    MSG message;
    // Capped at 200 messages, so a window that keeps posting cannot hold the test in this loop.
    for (int i = 0; i < 200 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring ScreenshotPath(const std::wstring& name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // find_last_of plus one keeps the trailing backslash of the program's folder.
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1) + L"screenshots";
    // The result is ignored, so a folder left by an earlier run is fine.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs Init once per process, however many tests use this fixture.
        static const bool started = [] {
            CUIAdapter::GetInstance()->Init();
            return true;
        }();
        (void)started;
        // Another program's window with the toast's title: the toast must leave it alone.
        m_foreign = CreateWindowExW(0, L"STATIC", L"系统提示", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_foreign);
        // The toast gets the test clock, so its countdown moves only when the test calls Tick.
        m_toast.reset(new CToastDlg(&m_clock));
    }

    void TearDown() override
    {
        // The window is destroyed before the object, and PumpMessages lets the destruction
        // messages run before the next test's windows appear.
        if (m_toast && m_toast->IsWindow())
            m_toast->DestroyWindow();
        m_toast.reset();
        DestroyWindow(m_foreign);
        PumpMessages();
    }

    // What the controller does for each toast.
    void Show(const wchar_t* text, const wchar_t* title = L"错误")
    {
        // The window is made only once. WM_INITDIALOG is sent by hand and must return 0; later
        // calls reuse the window.
        if (!m_toast->IsWindow()) {
            ASSERT_TRUE(m_toast->Create(nullptr, 0, 0, CToastDlg::kWidth, CToastDlg::kHeight));
            ASSERT_EQ(0, m_toast->SendMessage(WM_INITDIALOG));
        }
        m_toast->CenterWindow();
        m_toast->ShowWindow(SW_SHOW);
        m_toast->SetText(text);
        m_toast->SetTitle(title);
        // The namesake in front, where a search by title would find it first.
        SetWindowPos(m_foreign, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PumpMessages();
    }

    void Tick()
    {
        // Asserting here fails the test if the toast has no timer armed when one is expected.
        ASSERT_TRUE(m_clock.Tick());
        PumpMessages();
    }

    std::wstring Text(const wchar_t* name) const
    {
        soui::SWindow* control = m_toast->FindChildByName(name);
        // The "<missing>" marker makes a misnamed control fail the comparison instead of
        // dereferencing null.
        return control ? control->GetWindowText() : L"<missing>";
    }
    bool Visible() const { return IsWindowVisible(m_toast->m_hWnd) != FALSE; }
    void ExpectForeignWindowUntouched() const
    {
        EXPECT_TRUE(IsWindow(m_foreign));
        EXPECT_TRUE(IsWindowVisible(m_foreign));
    }

    TestClock m_clock;
    std::unique_ptr<CToastDlg> m_toast;
    HWND m_foreign = nullptr;
};

TEST_F(ToastTest, CountsFiveToZeroAndHidesItsOwnWindowSixSecondsAfterShowing)
{
    Show(L"请先关闭扫描仪选择窗口");
    EXPECT_EQ(L"请先关闭扫描仪选择窗口", Text(L"text_reminder_text"));
    EXPECT_EQ(L"错误", Text(L"text_rollcall_title"));
    soui::SProbe::RenderToPng(m_toast.get(), ScreenshotPath(L"toast"));

    // The first entry is read before any tick, so the sequence begins with the starting value.
    std::vector<std::wstring> shown = {Text(L"text_countdown")};
    while (Visible()) {
        // A tick of some other timer changes nothing.
        if (ICallbackTimer* sink = m_clock.AnySink()) {
            m_clock.StrayTick(sink);
            EXPECT_EQ(shown.back(), Text(L"text_countdown"));
        }
        // The loop ends when the toast hides or no timer remains, so a toast that never hides
        // cannot spin forever.
        if (!m_clock.Tick())
            break;
        PumpMessages();
        if (Visible())
            shown.push_back(Text(L"text_countdown"));
    }
    // Six entries are expected: 5 shown at the start, then 4 to 0 after five ticks. A further tick
    // hides the toast, and the clock must read 6000 at that point.
    EXPECT_EQ((std::vector<std::wstring>{L"5", L"4", L"3", L"2", L"1", L"0"}), shown);
    EXPECT_EQ(6000u, m_clock.now) << "0 shows for a full second before the toast goes";
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(m_toast->IsWindow()) << "closing hides, it does not destroy";
    // Hiding must leave no timer armed.
    EXPECT_EQ(0u, m_clock.ArmedCount());
    ExpectForeignWindowUntouched();
}

// After two ticks the countdown reads 3. A second Show replaces the text and title but not the
// countdown, and still only one timer is armed.
TEST_F(ToastTest, SecondToastWhileVisibleKeepsTheRunningCountdown)
{
    Show(L"第一条");
    Tick();
    Tick();
    ASSERT_EQ(L"3", Text(L"text_countdown"));

    Show(L"扫描处理中，请先取消扫描...", L"提示");
    EXPECT_EQ(L"扫描处理中，请先取消扫描...", Text(L"text_reminder_text"));
    EXPECT_EQ(L"提示", Text(L"text_rollcall_title"));
    EXPECT_EQ(L"3", Text(L"text_countdown"));
    // A second Show must not arm a second timer.
    EXPECT_EQ(1u, m_clock.ArmedCount());
    while (Visible() && m_clock.Tick())
        PumpMessages();
    // The toast ends at 6000, the same moment the first toast alone would have ended.
    EXPECT_EQ(6000u, m_clock.now) << "the second toast ends with the first one's countdown";

    // Shown again after the hide, it counts from 5 in the same window.
    const HWND window = m_toast->m_hWnd;
    // The earlier hide lets Show restart from 5 and reuse the same HWND.
    Show(L"第三条");
    EXPECT_EQ(window, m_toast->m_hWnd);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(L"5", Text(L"text_countdown"));

    // Destroyed while counting: its timer stops with it.
    m_toast->DestroyWindow();
    PumpMessages();
    // Destroying the window must also kill its timer.
    EXPECT_EQ(0u, m_clock.ArmedCount());
}

// Each button is tried in turn, starting from a countdown of 3 after two ticks.
TEST_F(ToastTest, OkAndCloseHideAtOnceAndResetTheCountdown)
{
    for (const wchar_t* button : {L"btn_ok", L"btn_close"}) {
        SCOPED_TRACE(button);
        Show(L"请先关闭扫描仪选择窗口");
        Tick();
        Tick();
        ASSERT_EQ(L"3", Text(L"text_countdown"));

        ASSERT_TRUE(soui::SProbe::FireEvent(m_toast.get(), button, soui::EVT_CMD));
        PumpMessages();
        EXPECT_FALSE(Visible());
        // The button resets the countdown in the manager at once, without waiting for the next
        // Show.
        EXPECT_EQ(CToastDlgManager::kCountdownStart, m_toast->GetManager().GetCountdown());
        EXPECT_EQ(0u, m_clock.ArmedCount());
        ExpectForeignWindowUntouched();

        // The next toast must run a full six seconds from this moment, showing that the countdown
        // was reset.
        const ULONG shownAt = m_clock.now;
        Show(L"再一次");
        EXPECT_EQ(L"5", Text(L"text_countdown"));
        while (Visible() && m_clock.Tick())
            PumpMessages();
        EXPECT_EQ(shownAt + 6000, m_clock.now);
    }
}

// The notice shows its disk-space caption, hides on its OK button, and keeps the window for reuse.
TEST(NotifyDlgTest, ShowsTheLowDiskNoticeAndHidesOnOk)
{
    CUIAdapter::GetInstance()->Init();
    CNotifyDlg notice;
    notice.ShowNotice(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0)), CNotifyDlg::kNoticeDiskSpaceLow);
    PumpMessages();
    ASSERT_TRUE(notice.IsWindow());
    EXPECT_TRUE(IsWindowVisible(notice.m_hWnd));
    soui::SWindow* caption = notice.FindChildByName(L"disk_not_enough");
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->IsVisible(TRUE));
    soui::SProbe::RenderToPng(&notice, ScreenshotPath(L"notice_disk_not_enough"));

    // OK hides the notice but keeps the window, so IsWindow stays true.
    ASSERT_TRUE(soui::SProbe::FireEvent(&notice, L"disk_not_enough_btn_ok", soui::EVT_CMD));
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(notice.m_hWnd));
    EXPECT_TRUE(notice.IsWindow());

    // Shown again, the same window comes back without being made anew.
    const HWND window = notice.m_hWnd;
    // A second ShowNotice with a null owner must bring back the same HWND.
    notice.ShowNotice(nullptr, CNotifyDlg::kNoticeDiskSpaceLow);
    EXPECT_EQ(window, notice.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(notice.m_hWnd));
    notice.DestroyWindow();
    PumpMessages();
}

}  // namespace
