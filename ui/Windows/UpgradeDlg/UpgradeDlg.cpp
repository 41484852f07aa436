/*
 * Runs the update window over the "XML_Upgrade" layout; opening it shows the downloading caption
 * and asks the controller to start the download. Progress arrives as WM_UPGRADE_PROGRESS with a
 * percent and a heap path block, which is taken over and freed here. At 100 percent the stored
 * setup path goes to InstallUpdate. Buttons switch among the four captions by index, retry,
 * install, or give up by hiding and asking the controller window for the sign-in panel. Closing
 * asks for confirmation before it cancels the download and destroys the window.
 */
#include "UpgradeDlg/UpgradeDlg.h"

#include <memory>

#include <soui/SMessageBox.h>
#include <soui/SProgress.h>

#include "ControllerMessages.h"

namespace {
// Ordered to match the State values: ShowState and GetState use the index into this array as the
// state.
const wchar_t* const kCaptions[] = {L"caption_check_update", L"caption_updating", L"caption_update_install",
                                    L"caption_update_failed"};
const int kCaptionCount = sizeof(kCaptions) / sizeof(kCaptions[0]);
// The version this program announces in the install caption.
const wchar_t kVersionText[] = L"1.8.8";
// WM_COMMAND identifier that switches the window to the failed state.
const WORD kFailedCommand = 1;
}  // namespace

CUpgradeDlg::CUpgradeDlg(IOmbiUIEvent* uiEvent, HWND controllerWindow)
    : soui::SHostWnd(L"LAYOUT:XML_Upgrade"), m_uiEvent(uiEvent), m_controllerWindow(controllerWindow)
{
}

BOOL CUpgradeDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                       DWORD mapId)
{
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return TRUE;
    case WM_CLOSE:
        result = 0;
        ConfirmCancel();
        return TRUE;
    case WM_COMMAND:
        // Only the low word, the command identifier, is compared, so any WM_COMMAND carrying
        // identifier 1 switches to the failed state.
        if (LOWORD(wParam) == kFailedCommand) {
            result = 0;
            ShowState(kStateFailed);
            return TRUE;
        }
        break;
    case WM_LBUTTONDBLCLK:
        result = 0;
        return TRUE;
    case WM_UPGRADE_PROGRESS:
        result = OnProgress(wParam, lParam);
        return TRUE;
    default:
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

BOOL CUpgradeDlg::OnFireEvent(soui::EventArgs* e)
{
    if (OnCommand(e))
        return TRUE;
    return soui::SHostWnd::OnFireEvent(e);
}

BOOL CUpgradeDlg::OnCommand(soui::EventArgs* e)
{
    if (e->GetID() != soui::EVT_CMD)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    if (name == L"btn_update_close") {
        ConfirmCancel();
    } else if (name == L"btn_update" || name == L"btn_update_retry") {
        ShowState(kStateDownloading);
        StartDownload();
    } else if (name == L"btn_update_exit") {
        // Exit goes through WM_COMMAND, so it takes the same path as a failed-state command sent
        // from elsewhere.
        SendMessage(WM_COMMAND, kFailedCommand, 0);
    } else if (name == L"btn_update_install") {
        if (m_uiEvent)
            m_uiEvent->InstallUpdate(m_setupPath);
    } else if (name == L"btn_update_giveup") {
        ShowWindow(SW_HIDE);
        if (m_controllerWindow)
            ::PostMessageW(m_controllerWindow, WM_SHOW_LOGIN_PANEL, 0, 0);
    } else {
        return FALSE;
    }
    return TRUE;
}

void CUpgradeDlg::ShowState(int state)
{
    for (int i = 0; i < kCaptionCount; ++i) {
        // Only the caption at index state becomes visible; a state outside 0 to 3 hides all four,
        // and a caption missing from the layout is skipped.
        if (soui::SWindow* caption = FindChildByName(kCaptions[i]))
            caption->SetVisible(i == state ? TRUE : FALSE, TRUE);
    }
    // The close button is shown again whatever the state.
    if (soui::SWindow* close = FindChildByName(L"btn_update_close"))
        close->SetAttribute(L"show", L"1");
}

int CUpgradeDlg::GetState()
{
    for (int i = 0; i < kCaptionCount; ++i) {
        soui::SWindow* caption = FindChildByName(kCaptions[i]);
        // The first visible caption in array order wins, so two visible captions report the lower
        // index.
        if (caption && caption->IsVisible())
            return i;
    }
    return -1;
}

LRESULT CUpgradeDlg::OnInitDialog()
{
    ShowState(kStateDownloading);
    StartDownload();
    if (soui::SWindow* version = FindChildByName(L"text_version_update")) {
        wchar_t text[32];
        // The copy stops at 31 characters, and the last slot is zeroed because _snwprintf leaves
        // no terminator when it truncates.
        _snwprintf(text, 32, L"%s", kVersionText);
        text[31] = 0;
        version->SetWindowText(text);
    }
    return 0;
}

LRESULT CUpgradeDlg::OnProgress(WPARAM percent, LPARAM pathBlock)
{
    // Taking ownership at once frees the block on every path out; a zero lParam leaves the stored
    // path empty.
    std::unique_ptr<char[]> block(reinterpret_cast<char*>(pathBlock));
    m_setupPath = block ? block.get() : "";
    if (soui::SProgress* progress = FindChildByName2<soui::SProgress>(L"prog_update"))
        progress->SetValue(static_cast<int>(percent));
    // At 100 the install starts without waiting for the install button, which would call
    // InstallUpdate with the same stored path.
    if (percent == 100 && m_uiEvent)
        m_uiEvent->InstallUpdate(m_setupPath);
    return 0;
}

void CUpgradeDlg::ConfirmCancel()
{
    // Any answer but OK leaves the download running and the window open.
    if (soui::SMessageBox(m_hWnd, L"确认要取消更新吗？", L"提示:", MB_OKCANCEL) != IDOK)
        return;
    if (m_uiEvent)
        m_uiEvent->CancelDownloadUpdate();
    // DestroyWindow runs only while the handle still names a live window.
    if (IsWindow())
        DestroyWindow();
}

void CUpgradeDlg::StartDownload()
{
    if (m_uiEvent)
        m_uiEvent->StartDownloadUpdate();
}
