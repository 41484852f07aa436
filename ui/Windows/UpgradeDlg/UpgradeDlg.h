// The update window: a host window over the layout "XML_Upgrade", driven through IOmbiUIEvent.
// It opens in the download state, follows the progress the controller posts to it, and hands the
// downloaded setup program to the controller when the download is complete. Lives on the UI
// thread.
#pragma once

#include <string>

#include <soui/SHostWnd.h>
#include <soui/SShellNotifyIcon.h>

#include "IOmbiUIEvent.h"

class CUpgradeDlg : public soui::SHostWnd {
public:
    // The window's states: the caption each one shows.
    enum State { kStateOffer = 0, kStateDownloading = 1, kStateInstall = 2, kStateFailed = 3 };

    // uiEvent: the controller's update operations; controllerWindow: the window that shows the
    // sign-in window on WM_SHOW_LOGIN_PANEL when the teacher gives the update up.
    explicit CUpgradeDlg(IOmbiUIEvent* uiEvent = nullptr, HWND controllerWindow = nullptr);

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    virtual BOOL OnCommand(soui::EventArgs* e);
    virtual void SetUIEvent(IOmbiUIEvent* uiEvent) { m_uiEvent = uiEvent; }
    virtual void ClearUIEvent() { m_uiEvent = nullptr; }

    void ShowState(int state);
    // The state whose caption is visible; -1 when none is.
    int GetState();
    const std::string& GetSetupPath() const { return m_setupPath; }

protected:
    BOOL OnFireEvent(soui::EventArgs* e) override;

    LRESULT OnInitDialog();
    // wParam the percent, lParam the new[] UTF-8 setup path, deleted here.
    LRESULT OnProgress(WPARAM percent, LPARAM pathBlock);
    void ConfirmCancel();
    void StartDownload();

    IOmbiUIEvent* m_uiEvent = nullptr;
    HWND m_controllerWindow = nullptr;
    // Never added to the notification area.
    soui::SShellNotifyIcon m_notifyIcon;
    // UTF-8.
    std::string m_setupPath;
};
