/*
 * Manages one notification-area icon through a NOTIFYICONDATAW record that Create fills and that
 * Show, Hide and SetTip pass to the shell. cbSize is set only by Create, so Show and Hide return
 * FALSE for a record that was never created.
 */
#include "soui/SShellNotifyIcon.h"

namespace soui {

// The shipped 32-bit build hands the shell the full current record.
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAW) == 956, "unexpected notification record size");

SShellNotifyIcon::SShellNotifyIcon()
{
    ZeroMemory(&data_, sizeof data_);
}

SShellNotifyIcon::~SShellNotifyIcon()
{
    if (shown_)
        Hide();
}

void SShellNotifyIcon::Create(HWND owner, HICON icon, UINT callbackMessage, const std::wstring& tip, UINT id)
{
    ZeroMemory(&data_, sizeof data_);
    data_.cbSize = sizeof data_;
    data_.hWnd = owner;
    data_.uID = id;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = callbackMessage;
    data_.hIcon = icon;
    // lstrcpynW copies at most kMaxTip minus one characters and always adds a terminating null.
    lstrcpynW(data_.szTip, tip.c_str(), kMaxTip);
}

BOOL SShellNotifyIcon::Show()
{
    if (data_.cbSize != sizeof data_)
        return FALSE;
    const BOOL added = Shell_NotifyIconW(NIM_ADD, &data_);
    // Once an add has succeeded, shown_ stays true until Hide, which the destructor also calls.
    shown_ = shown_ || added;
    return added;
}

BOOL SShellNotifyIcon::Hide()
{
    shown_ = false;
    if (data_.cbSize != sizeof data_)
        return FALSE;
    return Shell_NotifyIconW(NIM_DELETE, &data_);
}

void SShellNotifyIcon::SetTip(const std::wstring& tip)
{
    lstrcpynW(data_.szTip, tip.c_str(), kMaxTip);
    if (shown_)
        Shell_NotifyIconW(NIM_MODIFY, &data_);
}

}  // namespace soui
