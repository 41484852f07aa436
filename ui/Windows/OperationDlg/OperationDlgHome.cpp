// The header, the home page, the user-information box and the notification icon.
#include "OperationDlg/OperationDlg.h"

#include <soui/SApplication.h>
#include <soui/STabCtrl.h>

#include "OperationDlg/OperationDlgSource.h"

using operation_dlg::ReportMissingControl;

namespace {
// The version the window shows in its header.
const wchar_t kVersionText[] = L"1.8.8";
// Tooltip text passed when the notification icon is created.
const wchar_t kNotifyTip[] = L"OmbiMarking";
// The shipped 32-bit program hands the shell the record with the item GUID and balloon icon.
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAW) == 956, "unexpected notification record size");
}  // namespace

void COperationDlg::AddNotifyIcon()
{
    // With no application instance the icon stays null and is created without an image.
    HICON icon = nullptr;
    if (soui::SApplication* app = soui::SApplication::GetInstance())
        icon = app->LoadIconRes(L"ICON_LOGO:16");
    // Clicks on the icon arrive at this window as WM_TRAY_ICON_NOTIFY.
    m_notifyIcon.Create(m_hWnd, icon, WM_TRAY_ICON_NOTIFY, kNotifyTip);
    m_notifyIcon.Show();
}

void COperationDlg::InitHomePage()
{
    soui::STabCtrl* tabMain = FindControl<soui::STabCtrl>(L"tab_main", __LINE__);
    if (!tabMain)
        return;
    // The scanner panel is bound to the tab page at kPageScanner before any scanner page is
    // selected.
    m_scannerPanel.Init(tabMain->GetItem(kPageScanner));

    soui::SWindow* linkScanner = FindChildByName(L"btn_link_scanner");
    soui::SWindow* selectPictures = FindChildByName(L"btn_select_pics");
    soui::SWindow* manualUpload = FindChildByName(L"panel_manual_upload");
    soui::SWindow* printQRCode = FindChildByName(L"btn_print_qrcode");

    if (soui::SWindow* version = FindChildByName(L"text_version_in")) {
        wchar_t text[32];
        // The version is copied into a bounded buffer and terminated by hand.
        _snwprintf(text, 32, L"%s", kVersionText);
        text[31] = 0;
        version->SetWindowText(text);
    }

    LONG enableUpload = 0;
    m_controller->ReadGeneralSetting(L"enable_picture_upload", &enableUpload);
    // Only the value 1 shows the upload controls. Any other value, including the zero left when
    // nothing is read, hides them.
    const BOOL showUpload = enableUpload == 1 ? TRUE : FALSE;
    if (selectPictures)
        selectPictures->SetVisible(showUpload, TRUE);
    if (manualUpload)
        manualUpload->SetVisible(showUpload, TRUE);

    if (linkScanner)
        linkScanner->SetAttribute(L"pos", L"%25,[108");
    if (printQRCode)
        printQRCode->SetVisible(TRUE, TRUE);

    if (soui::SWindow* userName = FindControl<soui::SWindow>(L"text_user_name", __LINE__))
        userName->SetWindowText(m_controller->GetUserName());

    const std::wstring photo = m_controller->GetPhotoPath();
    soui::SWindow* head = FindControl<soui::SWindow>(L"img_head", __LINE__);
    // The photo path is joined to the file server base, and only a non-empty path changes the
    // image.
    if (head && !photo.empty())
        head->SetAttribute(L"url", m_controller->GetFileServerBase() + photo);
}

void COperationDlg::ShowUserInfo()
{
    soui::SWindow* box = FindChildByName(L"show_text_userinfo");
    if (!box)
        return;
    soui::SWindow* info = FindControl<soui::SWindow>(L"text_user_info", __LINE__);
    if (info) {
        const std::wstring name = m_controller->GetUserName();
        info->SetWindowText(name);
        wchar_t pos[64];
        // Width grows 11 per character plus 10. Example: a 4-character name gives
        // "-230,0,@54,@28".
        _snwprintf(pos, 64, L"-230,0,@%d,@28", 11 * static_cast<int>(name.size()) + 10);
        pos[63] = 0;
        info->SetAttribute(L"pos", pos);
        // Layout is updated so the new position takes effect before the box appears.
        if (GetRoot())
            GetRoot()->UpdateLayout();
    }
    box->SetVisible(TRUE, TRUE);
}

void COperationDlg::HideUserInfo()
{
    if (soui::SWindow* box = FindControl<soui::SWindow>(L"show_text_userinfo", __LINE__))
        box->SetVisible(FALSE, TRUE);
}
