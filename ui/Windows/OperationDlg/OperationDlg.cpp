/*
 * Holds the operation window's core: construction with its dialogs, the raw message map, closing
 * and the first level of control-event dispatch. ProcessWindowMessage handles initialisation,
 * closing, sizing, focus, the tray icon and the program's own messages, and passes the rest to
 * SHostWnd. OnFireEvent tries the frame, exam and scanner dispatchers in that order and stops at
 * the first one that claims the event. Every request to the program goes through m_controller,
 * which is either the window's own COperationControllerLink or one handed in. A layout control
 * that is missing or of the wrong class is reported through AssertOut with the caller's line.
 */
#include "OperationDlg/OperationDlg.h"
#include "TextEncoding.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <soui/STabCtrl.h>
#include <soui/STileView.h>

#include "AssertOut.h"
#include "OperationDlg/OperationControllerLink.h"
#include "OperationDlg/OperationDlgSource.h"

using operation_dlg::ReportMissingControl;

namespace operation_dlg {

const wchar_t kAssertSource[] = L"OperationDlg\\OperationDlg";

// FindControl passes the caller's __LINE__, so the report points at the lookup site and not at
// this function.
void ReportMissingControl(int line, LPCWSTR name)
{
    QuarneBase::AssertOut(kAssertSource, line, name, L"control missing from the layout");
}


// Cuts spaces, tabs and line breaks at both ends. For example " ab \n" gives "ab", and all-blank
// or empty text gives an empty string.
std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace operation_dlg

// m_controller points into m_ownController, so the link lives exactly as long as the window.
COperationDlg::COperationDlg(IMarkingController* markingController, IUploadController* uploadController)
    : soui::SHostWnd(L"LAYOUT:XML_OPERATIONWND"),
      m_ownController(new COperationControllerLink(this, markingController, uploadController))
{
    // This must come before MakeDialogs, which already calls through m_controller.
    m_controller = m_ownController.get();
    MakeDialogs();
}

// The caller keeps ownership of controller and m_ownController stays empty, so controller must
// outlive the window.
COperationDlg::COperationDlg(IOperationController* controller)
    : soui::SHostWnd(L"LAYOUT:XML_OPERATIONWND"), m_controller(controller)
{
    MakeDialogs();
}

// The lambdas capture this and read m_controller and m_account only when called. The cleaning
// dialog therefore sees the account set later by SetAccount, not the empty one present now.
void COperationDlg::MakeDialogs()
{
    m_settingDlg.reset(new CSettingDlg(m_controller->GetSettingsStore()));
    m_settingDlg->SetScanFoldersSource([this] {
        return std::vector<std::wstring>{m_controller->GetScanDirectory(), m_controller->GetMonitoredFolder()};
    });
    m_cleanFolderDlg.reset(new CCleanFolderDlg([this] { return m_account; }, m_controller->GetSettingsStore()));
    m_scannerPanel.SetScanDirectorySource([this] { return m_controller->GetScanDirectory(); });
}

// The size check's thread is waited for before the tray icon and the name-tip window are released.
// The tip window is destroyed only if it was created.
COperationDlg::~COperationDlg()
{
    WaitForSizeThread();
    m_notifyIcon.Hide();
    if (m_nameTipWnd && m_nameTipWnd->IsWindow())
        m_nameTipWnd->DestroyWindow();
}

// SetAccount must come first, because the settings window is keyed by the account passed here;
// always S_OK.
HRESULT COperationDlg::LoadSettings()
{
    m_settingDlg->SetAccount(m_account);
    m_settingDlg->LoadSettings();
    return S_OK;
}

// An absent control, or one whose IsClass fails for T's class name, is reported and gives nullptr.
// Only the three explicit instantiations below exist, so any other T needs its own line there.
template <class T>
T* COperationDlg::FindControl(LPCWSTR name, int line)
{
    soui::SWindow* found = FindChildByName(name);
    if (!found || !found->IsClass(T::GetClassName())) {
        ReportMissingControl(line, name);
        return nullptr;
    }
    return static_cast<T*>(found);
}
template soui::SWindow* COperationDlg::FindControl<soui::SWindow>(LPCWSTR, int);
template soui::STabCtrl* COperationDlg::FindControl<soui::STabCtrl>(LPCWSTR, int);
template soui::STileView* COperationDlg::FindControl<soui::STileView>(LPCWSTR, int);

// m_bMsgHandled is reset to TRUE for each message. WM_INITDIALOG and WM_CLOSE return only if their
// handler left it TRUE; otherwise SHostWnd still gets the message. WM_SIZE is observed and then
// passed on.
BOOL COperationDlg::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                         DWORD mapId)
{
    m_bMsgHandled = TRUE;
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        if (m_bMsgHandled)
            return TRUE;
        break;
    case WM_CLOSE:
        OnClose();
        result = 0;
        if (m_bMsgHandled)
            return TRUE;
        break;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam));
        break;
    case WM_TRAY_ICON_NOTIFY:
        result = 0;
        return TRUE;
    // wParam picks the text: 1 and 2 have their own, and any other value gets the generic one.
    // Texts become ANSI because ShowInfoTip takes ANSI.
    case WM_GET_XML_ERROR:
        switch (wParam) {
        case 1:
            ShowInfoTip(WideToAnsi(L"网络异常，获取XML失败！！"));
            break;
        case 2:
            ShowInfoTip(WideToAnsi(L"模板文件不存在，获取XML失败！！"));
            break;
        default:
            ShowInfoTip(WideToAnsi(L"未知原因，获取xml失败！！"));
            break;
        }
        result = 0;
        return TRUE;
    // lParam carries the measured BackupFolderSize to OnBackupFolderSize.
    case WM_BACKUP_FOLDER_SIZE:
        OnBackupFolderSize(lParam);
        result = 0;
        return TRUE;
    case WM_KILLFOCUS:
        OnKillFocus();
        result = 0;
        return TRUE;
    case WM_SETFOCUS:
        result = 0;
        return TRUE;
    case WM_COMMAND:
        // Notifications of the native text boxes inside the window belong to the window kit.
        if (lParam == 0) {
            // With lParam 0, code 0 (a menu) runs OnCommand. Any other code, such as an
            // accelerator's 1, is swallowed without action.
            if (HIWORD(wParam) == 0)
                OnCommand(LOWORD(wParam));
            result = 0;
            return TRUE;
        }
        break;
    default:
        // Every mouse message is kept from SHostWnd: a double click answers 0, and the rest go to
        // OnMouseEvent.
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            result = message == WM_LBUTTONDBLCLK ? 0 : OnMouseEvent(message, wParam, lParam);
            return TRUE;
        }
        break;
    }
    return soui::SHostWnd::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

// Size messages are ignored until OnInitDialog sets m_layoutInited. Maximizing shows restore and
// hides maximize, restoring does the reverse, and minimizing changes neither.
void COperationDlg::OnSize(UINT type)
{
    if (!m_layoutInited)
        return;
    soui::SWindow* restore = FindChildByName(L"btn_restore");
    soui::SWindow* maximize = FindChildByName(L"btn_max");
    if (!restore || !maximize)
        return;
    if (type == SIZE_MAXIMIZED) {
        restore->SetVisible(TRUE);
        maximize->SetVisible(FALSE);
    } else if (type == SIZE_RESTORED) {
        restore->SetVisible(FALSE);
        maximize->SetVisible(TRUE);
    }
}

// When the layout lacks "drop_down_box" nothing happens, not even hiding the name tip. The
// drop-down is hidden only if it is visible.
void COperationDlg::OnKillFocus()
{
    soui::SWindow* dropDown = FindChildByName(L"drop_down_box");
    if (!dropDown)
        return;
    HideNameTip();
    if (dropDown->IsVisible(FALSE))
        dropDown->SetVisible(FALSE, TRUE);
}

// Ids 1, 2 and 5 show fixed messages, 3 returns to the home tab and 6 opens the home page; every
// other id is ignored.
void COperationDlg::OnCommand(UINT id)
{
    switch (id) {
    case 1:
        ShowInfoTip(WideToAnsi(L"网络异常，请检查网络情况！！"));
        break;
    case 2:
        ShowInfoTip(WideToAnsi(L"获取xml失败"));
        break;
    case 3:
        ShowMainPageIfNot(kPageHome);
        break;
    case 5:
        ShowInfoTip(WideToAnsi(L"上传文件zip文件失败"));
        break;
    case 6:
        OpenWebPage(m_controller->GetHomePageUrl());
        break;
    default:
        break;
    }
}

// m_layoutInited is set first so that size messages from here on update the buttons. If the
// name-tip window cannot be made, initialisation stops with E_FAIL as the result: no exam list
// request, no home page and no size check. The import link is shown only when the setting reads
// exactly 1. Without the settings object the link keeps the layout's visibility.
LRESULT COperationDlg::OnInitDialog()
{
    m_layoutInited = true;
    AddNotifyIcon();
    if (FAILED(CreateNameTipWindow())) {
        OMBI_ASSERT_OUT(operation_dlg::kAssertSource, L"m_nameTipWnd", L"no name-tip window");
        return E_FAIL;
    }
    m_controller->RequestExamList(m_controller->GetSchoolId(), 0);
    InitHomePage();
    CheckBackupFolderSize();

    LONG enableImport = 0;
    if (m_controller->ReadGeneralSetting(L"enable_picture_import", &enableImport)) {
        if (soui::SWindow* link = FindControl<soui::SWindow>(L"link_import_image_files", __LINE__))
            link->SetVisible(enableImport == 1 ? TRUE : FALSE, FALSE);
    }
    return 0;
}

// Any negative HRESULT keeps the window open, and so does every failure code.
void COperationDlg::OnClose()
{
    if (m_controller->CanCloseOperationWindow() < 0)
        return;
    // The exit comes first: it cuts the uploads at once and ends the process within its bound,
    // removing the icon and the window meanwhile, however long a busy window system takes for
    // them. Only a controller whose exit returns leaves them to the window.
    m_controller->ExitApplication();
    m_notifyIcon.Hide();
    DestroyWindow();
}

// The text is converted from the thread's ANSI code page, and the red colour and "show" are set
// again on each call.
void COperationDlg::ShowInfoTip(const std::string& text)
{
    soui::SWindow* line = FindControl<soui::SWindow>(L"text_info_tip", __LINE__);
    if (!line)
        return;
    line->SetWindowText(AnsiToWide(text, CP_THREAD_ACP));
    line->SetAttribute(L"show", L"true");
    line->SetAttribute(L"colorText", L"#e33d20");
    line->SetVisible(TRUE, TRUE);
}

// E_FAIL when the layout has no control of that name.
HRESULT COperationDlg::ShowControl(LPCWSTR name, bool visible)
{
    soui::SWindow* control = FindControl<soui::SWindow>(name, __LINE__);
    if (!control)
        return E_FAIL;
    control->SetVisible(visible ? TRUE : FALSE, TRUE);
    return S_OK;
}

// nameFrom identifies the control; events from unnamed controls are not handled here.
BOOL COperationDlg::OnFireEvent(soui::EventArgs* e)
{
    if (!e)
        return FALSE;
    const std::wstring& name = e->nameFrom;
    if (name.empty())
        return FALSE;
    if (DispatchFrameEvent(e->id, name) || DispatchExamEvent(e->id, name) || DispatchScannerEvent(e->id, name))
        return TRUE;
    return FALSE;
}

// A command from a listed control only closes the exam drop-down. Known buttons run their action,
// and unknown names return false so the exam and scanner dispatchers can take them. "img_head"
// appears twice: a click closes the drop-down, while hover and leave show and hide the user box.
bool COperationDlg::DispatchFrameEvent(int eventId, const std::wstring& name)
{
    if (eventId == soui::EVT_CMD) {
        static const wchar_t* const kCloseDropDown[] = {L"img_head",          L"wnd_cover_ban_operation",
                                                        L"wnd_mission_operator", L"window_strategy_category",
                                                        L"window_select_category", L"scan_address",
                                                        L"img_progress",      L"img_radio_manual_computer"};
        for (const wchar_t* candidate : kCloseDropDown) {
            if (name == candidate) {
                CloseDropDown();
                return true;
            }
        }
        if (name == L"btn_close") {
            OnClose();
        } else if (name == L"btn_min") {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        } else if (name == L"btn_setting_icon") {
            ShowSettingsWindow();
        } else if (name == L"btn_help_combination") {
            OpenWebPage(m_controller->GetHelpPageUrl());
        } else if (name == L"btn_link_scanner") {
            m_controller->StartScan();
        } else if (name == L"btn_print_qrcode") {
            m_controller->PrintQRCode();
        } else if (name == L"btn_select_pics" || name == L"btn_uploading_manual") {
            OnSelectPictures();
        } else {
            return false;
        }
        return true;
    }
    if (name == L"img_head") {
        if (eventId == soui::EVT_MOUSE_HOVER) {
            ShowUserInfo();
            return true;
        }
        if (eventId == soui::EVT_MOUSE_LEAVE) {
            HideUserInfo();
            return true;
        }
    }
    return false;
}

// A missing tab is ignored, and the selection changes only when it differs from page.
void COperationDlg::ShowMainPageIfNot(int page)
{
    soui::STabCtrl* tab = FindControl<soui::STabCtrl>(L"tab_main", __LINE__);
    if (tab && tab->GetCurSel() != page)
        tab->SetCurSel(page);
}

// Goes through the controller, which for the program's link calls back into SetExamName.
void COperationDlg::SelectExam(const std::wstring& title) { m_controller->SelectExam(title); }

void COperationDlg::ShowExamItemTip(const std::wstring& text, int x, int y, int width)
{
    m_controller->ShowExamItemTip(text, x, y, width);
}

// Gives an all-zero rectangle until the native window exists.
RECT COperationDlg::GetOwnerScreenRect()
{
    RECT rect = {0, 0, 0, 0};
    if (IsWindow())
        ::GetWindowRect(m_hWnd, &rect);
    return rect;
}
