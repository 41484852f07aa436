/*
 * Shows a notice window that is created lazily. ShowNotice creates it on the first call and sends
 * WM_INITDIALOG. That handler clears the create flag and shows the disk-space caption only for
 * that kind. Closing, the close button and the OK button each only hide the window, so later calls
 * recentre and show the same window.
 */
#include "ToastDlg/NotifyDlg.h"

CNotifyDlg::CNotifyDlg() : soui::SHostWnd(L"LAYOUT:XML_Notify") {}

void CNotifyDlg::ShowNotice(HWND center, int kind)
{
    // A stale handle is dropped, so the window is centred by the kit's default.
    if (center && !::IsWindow(center))
        center = nullptr;
    m_kind = kind;
    // Only the first call sends WM_INITDIALOG, so the caption's visibility set then holds for
    // later kinds.
    if (m_createNeeded) {
        RECT empty = {0, 0, 0, 0};
        Create(GetActiveWindow(), empty);
        SendMessage(WM_INITDIALOG);
    }
    CenterWindow(center);
    ShowWindow(SW_SHOW);
}

BOOL CNotifyDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId)
{
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return TRUE;
    case WM_CLOSE:
        ShowWindow(SW_HIDE);
        result = 0;
        return TRUE;
    // Every WM_COMMAND is swallowed with result 0.
    case WM_COMMAND:
        result = 0;
        return TRUE;
    default:
        // Mouse messages go to OnMouseEvent; a left double click is swallowed with result 0.
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            result = message == WM_LBUTTONDBLCLK ? 0 : OnMouseEvent(message, wParam, lParam);
            return TRUE;
        }
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

LRESULT CNotifyDlg::OnInitDialog()
{
    m_createNeeded = false;
    if (soui::SWindow* caption = FindChildByName(L"disk_not_enough")) {
        caption->SetVisible(FALSE, TRUE);
        if (m_kind == kNoticeDiskSpaceLow)
            caption->SetVisible(TRUE, TRUE);
    }
    return 0;
}

BOOL CNotifyDlg::OnFireEvent(soui::EventArgs* e)
{
    return OnCommand(e);
}

BOOL CNotifyDlg::OnCommand(soui::EventArgs* e)
{
    if (!e)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    if (e->id == soui::EVT_CMD && (name == L"btn_close" || name == L"disk_not_enough_btn_ok")) {
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    // The OK button's text turns white on hover and dark grey on leave, and is invalidated so that
    // the new colour is painted.
    if (name == L"disk_not_enough_btn_ok" && (e->id == soui::EVT_MOUSE_HOVER || e->id == soui::EVT_MOUSE_LEAVE)) {
        e->sender->SetAttribute(L"colorText", e->id == soui::EVT_MOUSE_HOVER ? L"#FFFFFF" : L"#444444");
        e->sender->Invalidate();
        return TRUE;
    }
    return FALSE;
}
