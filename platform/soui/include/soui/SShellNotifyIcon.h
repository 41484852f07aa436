// An icon in the notification area of the task bar, owned by a window that receives its mouse
// messages as a callback message. Create fills the record; Show adds the icon; Hide (and the
// destructor, once shown) removes it.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace soui {

class SShellNotifyIcon {
public:
    static const UINT kDefaultId = 100;
    static const int kMaxTip = 128;  // characters, the terminator included

    SShellNotifyIcon();
    ~SShellNotifyIcon();
    SShellNotifyIcon(const SShellNotifyIcon&) = delete;
    SShellNotifyIcon& operator=(const SShellNotifyIcon&) = delete;

    void Create(HWND owner, HICON icon, UINT callbackMessage, const std::wstring& tip, UINT id = kDefaultId);
    // 0 before Create; else what the shell answered.
    BOOL Show();
    BOOL Hide();
    // Cut to kMaxTip - 1 characters; an icon on show is updated at once.
    void SetTip(const std::wstring& tip);
    std::wstring GetTip() const { return data_.szTip; }
    bool IsShown() const { return shown_; }
    const NOTIFYICONDATAW& GetData() const { return data_; }

private:
    NOTIFYICONDATAW data_;
    bool shown_ = false;
};

}  // namespace soui
