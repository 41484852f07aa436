// CNotifyDlg: the notice window "dlg_Notify" (layout "XML_Notify"); kind 0 tells that the disk
// space is running low. Closing it only hides it.
#pragma once

#include <soui/SEvents.h>
#include <soui/SHostWnd.h>
#include <soui/SShellNotifyIcon.h>

class CNotifyDlg : public soui::SHostWnd {
public:
    static constexpr int kNoticeDiskSpaceLow = 0;

    CNotifyDlg();

    // Creates the window on first use, then centres it on center (or by the kit's rule when that
    // is no window) and shows the notice of that kind.
    void ShowNotice(HWND center, int kind);

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;
    virtual BOOL OnCommand(soui::EventArgs* e);

private:
    LRESULT OnInitDialog();

    // Never added to the notification area; its destructor takes it away should it be there.
    soui::SShellNotifyIcon m_notifyIcon;
    int m_kind = kNoticeDiskSpaceLow;
    bool m_createNeeded = true;
};
