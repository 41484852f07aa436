/*
 * Hosts the toast window over the "Wtoast_Tip" layout and, on WM_INITDIALOG, hands its inner panel
 * "Win_ToastDlg_Tip" to a CToastDlgManager. Showing the window plays a centred animation and then
 * restarts the manager's countdown. WM_CLOSE only hides the window, and WM_DESTROY releases the
 * manager. Title and message are written into named controls of the manager's panel, so SetText
 * and SetTitle reach them only after the dialog has been initialised.
 */
#include "ToastDlg/ToastDlg.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"

namespace {
const wchar_t kSource[] = L"ToastDlg";
const wchar_t kPanelSource[] = L"ToastDlgManager";
}  // namespace

CToastDlg::CToastDlg(IToastTimer* timer) : soui::SHostWnd(L"LAYOUT:Wtoast_Tip"), m_manager(timer) {}

bool CToastDlg::SetText(const CStringW& text)
{
    // Passes its own __LINE__, so a missing control is reported against the setter that asked for
    // it.
    return SetPanelText(L"text_reminder_text", text, __LINE__);
}

bool CToastDlg::SetTitle(const CStringW& title)
{
    return SetPanelText(L"text_rollcall_title", title, __LINE__);
}

bool CToastDlg::SetPanelText(LPCWSTR name, const CStringW& text, int assertLine)
{
    soui::SWindow* panel = m_manager.GetHost();
    // With no host panel the lookup is skipped and the missing control is reported; either way the
    // result is true.
    soui::SWindow* control = panel ? panel->FindChildByName(name) : nullptr;
    if (!control) {
        QuarneBase::AssertOut(kPanelSource, assertLine, name, L"no toast text control");
        return true;
    }
    control->SetWindowText(static_cast<LPCWSTR>(text));
    return true;
}

BOOL CToastDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                     DWORD mapId)
{
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return TRUE;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam));
        break;
    case WM_CLOSE:
        // Hiding instead of passing WM_CLOSE on keeps the window and its manager for the next
        // toast; the WM_CLOSE that CloseToastWindow sends or posts ends here too.
        ShowWindow(SW_HIDE);
        result = 0;
        return TRUE;
    case WM_DESTROY:
        if (m_manager.IsInited())
            m_manager.UnInit();
        result = 0;
        return TRUE;
    default:
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

LRESULT CToastDlg::OnInitDialog()
{
    soui::SWindow* panel = FindChildByName(L"Win_ToastDlg_Tip");
    if (!panel) {
        OMBI_ASSERT_OUT(kSource, L"Win_ToastDlg_Tip", L"no toast panel");
        return E_FAIL;
    }
    m_manager.Init(panel);
    return 0;
}

void CToastDlg::OnShowWindow(BOOL show)
{
    // The animation's own nested WM_SHOWWINDOW returns early here, so neither the animation nor
    // the countdown starts twice.
    if (!show || m_animating)
        return;
    m_animating = true;
    AnimateHostWindow(kAnimationMs, AW_CENTER);
    m_animating = false;
    if (m_manager.IsInited())
        m_manager.StartCountdown(true);
}

BOOL CToastDlg::OnFireEvent(soui::EventArgs* e)
{
    return OnCommand(e);
}

BOOL CToastDlg::OnCommand(soui::EventArgs* e)
{
    if (!e || e->id != soui::EVT_CMD)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    // The manager subscribes to these two buttons as well and resets its count there; this handler
    // only hides the window.
    if (name == L"btn_close" || name == L"btn_ok") {
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    if (name == L"btn_min") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        return TRUE;
    }
    return FALSE;
}
