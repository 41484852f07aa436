// CToastDlgManager: the panel "Win_ToastDlg_Tip" of the toast window. It counts down from 5, one
// step a second, and closes (hides) the toast's own window when the count has run out or when
// OK or close is pressed.
#pragma once

#include <windows.h>

#include <QuarneBase/CallbackTimer.h>
#include <soui/SEvents.h>

#include "PanelManager/BasePanelManager.h"
#include "ToastDlg/ToastTimer.h"

class CToastDlgManager : public CBasePanelManager {
public:
    static constexpr int kCountdownStart = 5;
    static constexpr ULONG kTickMs = 1000;
    static constexpr ULONG kNoTimer = static_cast<ULONG>(-1);

    // timer: where the ticks come from; null for the base library's timers.
    explicit CToastDlgManager(IToastTimer* timer = nullptr);
    ~CToastDlgManager() override;

    HRESULT Init(soui::SWindow* panel) override;
    HRESULT UnInit() override;

    // Shows the panel and counts down from 5 (start) or hides it and closes the window.
    void StartCountdown(bool start);
    HRESULT OnTimer(ULONG timerId, ULONG_PTR userData, ULONG tickCount);
    bool OnOkClicked(soui::EventCmd* e);
    bool OnCloseClicked(soui::EventCmd* e);

    int GetCountdown() const { return m_countdown; }
    bool IsCounting() const { return m_timerId != kNoTimer; }

private:
    void StopTimer();
    void ArmTimer();
    void ShowCountdown();
    // Closes the window that holds the panel; posted from a tick, sent otherwise.
    void CloseToastWindow(bool post);
    bool HideAndReset();

    int m_countdown = kCountdownStart;
    ULONG m_timerId = kNoTimer;
    IToastTimer* m_timer;
    QuarneBase::CCallbackTimerPtr<CToastDlgManager> m_timerObject;
};
