// CToastDlg: the toast "系统提示" over the layout "Wtoast_Tip": a title, a message and a countdown
// from 5. Closing it only hides it; the controller keeps the one window and shows it again.
#pragma once

#include <atl/atl.h>
#include <soui/SEvents.h>
#include <soui/SHostWnd.h>

#include "ToastDlg/ToastDlgManager.h"

class CToastDlg : public soui::SHostWnd {
public:
    static constexpr int kWidth = 374;
    static constexpr int kHeight = 214;
    static constexpr DWORD kAnimationMs = 200;

    // timer: where the countdown's ticks come from; null for the base library's timers.
    explicit CToastDlg(IToastTimer* timer = nullptr);

    bool SetText(const CStringW& text);
    bool SetTitle(const CStringW& title);

    const CToastDlgManager& GetManager() const { return m_manager; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;
    virtual BOOL OnCommand(soui::EventArgs* e);

private:
    LRESULT OnInitDialog();
    void OnShowWindow(BOOL show);
    // A missing control is reported at assertLine, the caller's __LINE__.
    bool SetPanelText(LPCWSTR name, const CStringW& text, int assertLine);

    CToastDlgManager m_manager;
    // The animation shows the window itself, which comes back here as a nested WM_SHOWWINDOW.
    bool m_animating = false;
};
