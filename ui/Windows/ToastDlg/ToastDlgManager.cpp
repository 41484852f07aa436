/*
 * Runs the toast's countdown on one-shot timers. Each tick kills its timer, lowers the count,
 * shows it and arms a fresh timer, until the count passes 0 and the host window gets WM_CLOSE.
 * Ticks arrive through m_timerObject, whose callback is set in Init and cleared in UnInit and the
 * destructor. Its timers come from the injected IToastTimer. m_timerId holds the live timer or
 * kNoTimer, so StopTimer may be called any number of times. OK, close and StartCountdown(false)
 * reset the count to 5 and close the window synchronously.
 */
#include "ToastDlg/ToastDlgManager.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SWindow.h>

#include <cstdio>

#include "AssertOut.h"

namespace {
const wchar_t kSource[] = L"ToastDlgManager";
}  // namespace

CToastDlgManager::CToastDlgManager(IToastTimer* timer)
    : m_timer(timer ? timer : BaseLibraryToastTimer()), m_timerObject(this)
{
}

CToastDlgManager::~CToastDlgManager()
{
    StopTimer();
    if (m_timerObject)
        m_timerObject->SetCallback(nullptr);
    // The holder clears the owner before it lets go, so a tick still on its way reaches nobody.
    m_timerObject.Reset();
}

HRESULT CToastDlgManager::Init(soui::SWindow* panel)
{
    if (!panel) {
        OMBI_ASSERT_OUT(kSource, L"panel", L"no toast panel");
        return E_INVALIDARG;
    }
    CBasePanelManager::Init(panel);
    // The callback is hooked before the button checks, so it stays hooked even when Init returns
    // E_FAIL below.
    if (m_timerObject)
        m_timerObject->SetCallback(&CToastDlgManager::OnTimer);
    if (!FindChild(L"btn_ok")) {
        OMBI_ASSERT_OUT(kSource, L"btn_ok", L"no OK button");
        return E_FAIL;
    }
    SubscribeChildEvent(L"btn_ok", soui::EVT_CMD, soui::Subscriber(&CToastDlgManager::OnOkClicked, this));
    if (!FindChild(L"btn_close")) {
        OMBI_ASSERT_OUT(kSource, L"btn_close", L"no close button");
        return E_FAIL;
    }
    SubscribeChildEvent(L"btn_close", soui::EVT_CMD, soui::Subscriber(&CToastDlgManager::OnCloseClicked, this));
    return S_OK;
}

HRESULT CToastDlgManager::UnInit()
{
    if (!IsInited()) {
        OMBI_ASSERT_OUT(kSource, L"IsInited()", L"not initialised");
        return E_FAIL;
    }
    Show(false);
    StopTimer();
    if (m_timerObject)
        m_timerObject->SetCallback(nullptr);
    CBasePanelManager::UnInit();
    return S_OK;
}

void CToastDlgManager::StartCountdown(bool start)
{
    Show(start);
    // Stopping first means a restart in mid-count, say at 3, drops the old timer and begins again
    // from 5 with only one timer running.
    StopTimer();
    m_countdown = kCountdownStart;
    if (start) {
        ShowCountdown();
        ArmTimer();
    } else {
        CloseToastWindow(false);
    }
}

HRESULT CToastDlgManager::OnTimer(ULONG timerId, ULONG_PTR, ULONG)
{
    // A tick carrying an id other than the live one, from a timer already killed or replaced, is
    // ignored.
    if (timerId != m_timerId)
        return S_OK;
    // Timers are one-shot, so each one is killed and its id cleared before the next is armed.
    StopTimer();
    // From a start of 5 the text shows 5, 4, 3, 2, 1, 0 over five ticks; the sixth takes the count
    // to -1 and closes the window.
    --m_countdown;
    if (m_countdown < 0) {
        // The last second showed 0; the window is hidden, the count stays stopped.
        CloseToastWindow(true);
        return S_OK;
    }
    ShowCountdown();
    ArmTimer();
    return S_OK;
}

bool CToastDlgManager::OnOkClicked(soui::EventCmd*)
{
    return HideAndReset();
}

bool CToastDlgManager::OnCloseClicked(soui::EventCmd*)
{
    return HideAndReset();
}

bool CToastDlgManager::HideAndReset()
{
    Show(false);
    StopTimer();
    m_countdown = kCountdownStart;
    CloseToastWindow(false);
    return true;
}

void CToastDlgManager::StopTimer()
{
    if (m_timerId == kNoTimer)
        return;
    m_timer->KillTimer(m_timerId);
    m_timerId = kNoTimer;
}

void CToastDlgManager::ArmTimer()
{
    // Without the callback holder nothing can receive a tick, so no timer is started and
    // IsCounting stays false.
    if (!m_timerObject)
        return;
    ULONG id = kNoTimer;
    // If SetTimer fails, m_timerId stays kNoTimer and the count stops at the value shown.
    if (SUCCEEDED(m_timer->SetTimer(kTickMs, m_timerObject.Get(), &id)))
        m_timerId = id;
}

void CToastDlgManager::ShowCountdown()
{
    wchar_t text[16];
    // Sixteen wide characters hold any int in decimal with its sign and terminator.
    swprintf(text, 16, L"%d", m_countdown);
    SetChildText(L"text_countdown", text);
}

void CToastDlgManager::CloseToastWindow(bool post)
{
    // Only the window this panel lives in: another program's window may carry the same title.
    const HWND window = GetHostHwnd();
    if (!window || !IsWindow(window))
        return;
    // A tick posts, so WM_CLOSE is handled after the timer callback returns; the other paths send
    // it and it is handled before they return.
    if (post)
        PostMessageW(window, WM_CLOSE, 0, 0);
    else
        SendMessageW(window, WM_CLOSE, 0, 0);
}
