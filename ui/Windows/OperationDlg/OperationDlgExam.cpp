// The exam page (scanner page 2): the check mode, the exam drop-down, the scan folder, and
// "下一步", which creates the marking plan and starts watching the scan folder.
#include "OperationDlg/OperationDlg.h"

#include <atl/atl.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <soui/STabCtrl.h>
#include <soui/STileView.h>

#include "AssertOut.h"
#include "Exam/CheckMode.h"
#include "OperationDlg/OperationDlgSource.h"
#include "XLog.h"

using operation_dlg::ReportMissingControl;

namespace {
// Folder name that AppendScanFolderName adds as the last path component, unless that component
// already contains it.
const wchar_t kScanFolderName[] = L"Ombi阅卷扫描目录";
// Position attribute that OnDropDown applies to the drop-down box each time it opens it.
const wchar_t kDropDownPos[] = L"237,263";
}  // namespace

// Returns true when the event and control name belong to the exam page and were handled here.
// Returns false for any other event or name, so the event is left unhandled by this page.
bool COperationDlg::DispatchExamEvent(int eventId, const std::wstring& name)
{
    if (eventId == soui::EVT_CMD) {
        if (name == L"imgbtn_check_manual") {
            OnCheckMode(kCheckModeManual);
        } else if (name == L"imgbtn_check_computer") {
            OnCheckMode(kCheckModeComputer);
        } else if (name == L"btn_drop_down") {
            OnDropDown();
        } else if (name == L"browse_dir" || name == L"btn_create_mission_operator") {
            OnBrowseScanFolder();
        } else if (name == L"btn_choose_mission_ok") {
            OnNextStep();
        } else if (name == L"btn_choose_mission_cancel" || name == L"btn_find_mission_nodata_cancel" ||
                   name == L"btn_mission_load_data_cancel") {
            // Each of these cancel buttons leaves the exam page and goes back to the home page.
            ShowMainPageIfNot(kPageHome);
        } else if (name == L"btn_ok_choose_mission_tip" || name == L"btn_close_choose_tip_error") {
            // The tip and the cover are shown together by OnNextStep and CreatePlanFromExam
            // failures, so both are hidden together here.
            ShowControl(L"wnd_choose_mission_tip", false);
            ShowControl(L"wnd_cover_ban_operation", false);
        } else if (name == L"btn_know_file_manage_tip" || name == L"btn_close_file_remind_tip") {
            ShowControl(L"wnd_file_manage_tip", false);
        } else if (name == L"btn_ok_create_mission" || name == L"btn_close_create_mission_error") {
            ShowControl(L"wnd_create_mission_error", false);
            ShowControl(L"wnd_cover_ban_operation", false);
        } else if (name == L"btn_close_create_mission") {
            ShowControl(L"wnd_cover_ban_operation", false);
            // Closing the create-plan box also closes the exam drop-down, so no open list is left
            // behind the hidden box.
            ShowControl(L"wnd_create_mission", false);
            CloseDropDown();
        } else if (name == L"btn_create_mission_addname") {
            // The HRESULT is not used here. On success m_planExam records the exam that the plan
            // was requested for.
            CreatePlanFromExam();
        } else {
            return false;
        }
        return true;
    }
    if (eventId == soui::EVT_MOUSE_HOVER || eventId == soui::EVT_MOUSE_LEAVE) {
        // The same handler serves both hover and leave. The flag picks the highlighted skin on
        // hover and the plain skin on leave.
        const bool hover = eventId == soui::EVT_MOUSE_HOVER;
        // Hovering the edit highlights both the edit and its drop-down button. Hovering the
        // button, below, highlights only the edit.
        if (name == L"edit_task_name") {
            SetSkin(L"btn_drop_down", hover ? L"skin_drop_down_button_hoverOrClick" : L"skin_drop_down_button");
            SetSkin(L"edit_task_name", hover ? L"skin_drop_down_edit_hoverOrClick" : L"skin_drop_down_edit_common");
            return true;
        }
        if (name == L"btn_drop_down") {
            SetSkin(L"edit_task_name", hover ? L"skin_drop_down_edit_hoverOrClick" : L"skin_drop_down_edit_common");
            return true;
        }
        // Only hovering clears the three name error texts. A leave on this control falls through
        // to return false.
        if (name == L"edit_create_mission_name" && hover) {
            for (const wchar_t* text : {L"text_create_mission_name_null", L"text_create_mission_name_error",
                                        L"text_create_mission_name_Illegal"})
                ShowControl(text, false);
            return true;
        }
        return false;
    }
    // Focusing the exam edit or the folder link closes the drop-down, so the list never stays open
    // while the teacher works elsewhere.
    if (eventId == soui::EVT_SETFOCUS && (name == L"edit_task_name" || name == L"link_scanner_create_mission")) {
        CloseDropDown();
        return true;
    }
    return false;
}

void COperationDlg::SetSkin(LPCWSTR name, LPCWSTR skin)
{
    // If the control is not found, nothing changes.
    soui::SWindow* control = FindControl<soui::SWindow>(name, __LINE__);
    if (!control)
        return;
    control->SetAttribute(L"skin", skin);
    control->Invalidate();
}

// The two mode buttons get opposite skins, so exactly one looks clicked. The mode is stored, and a
// new exam list for this school and mode is requested from the controller. The drop-down is closed
// so the list of the old mode does not stay open.
void COperationDlg::OnCheckMode(int mode)
{
    soui::SWindow* manual = FindControl<soui::SWindow>(L"imgbtn_check_manual", __LINE__);
    soui::SWindow* computer = FindControl<soui::SWindow>(L"imgbtn_check_computer", __LINE__);
    if (!manual || !computer)
        return;
    const bool isManual = mode == kCheckModeManual;
    manual->SetAttribute(L"skin", isManual ? L"skin_check_manual_clicked" : L"skin_check_manual");
    computer->SetAttribute(L"skin", isManual ? L"skin_check_computer" : L"skin_check_computer_clicked");
    manual->Invalidate();
    computer->Invalidate();
    SetCheckMode(mode);
    m_controller->RequestExamList(m_controller->GetSchoolId(), mode);
    CloseDropDown();
}

void COperationDlg::CloseDropDown()
{
    // FindChildByName is used instead of FindControl, so a missing box is simply ignored.
    // IsVisible(FALSE) looks only at the box's own flag, not at its parents.
    soui::SWindow* dropDown = FindChildByName(L"drop_down_box");
    if (dropDown && dropDown->IsVisible(FALSE))
        dropDown->SetVisible(FALSE, TRUE);
}

// Toggles the box: a visible box is hidden, a hidden one is positioned, shown and gives focus to
// its list. OnNextStep relies on that focus to tell a choice in the list apart from a press of the
// next-step button.
void COperationDlg::OnDropDown()
{
    soui::SWindow* dropDown = FindControl<soui::SWindow>(L"drop_down_box", __LINE__);
    if (!dropDown)
        return;
    if (dropDown->IsVisible(FALSE)) {
        dropDown->SetVisible(FALSE, TRUE);
        return;
    }
    dropDown->SetAttribute(L"pos", kDropDownPos);
    dropDown->SetVisible(TRUE, TRUE);
    if (soui::SWindow* list = FindControl<soui::SWindow>(L"lv_dropBox_examlist", __LINE__))
        list->SetFocus();
}

// Loads exams into the drop-down's list and shows the first exam's title in the edit. E_INVALIDARG
// means no array was given, E_FAIL means a control is missing, and 0 means success.
HRESULT COperationDlg::FillExamList(IGeneralArray* exams)
{
    if (!exams) {
        OMBI_ASSERT_OUT(operation_dlg::kAssertSource, L"exams", L"no exam list");
        return E_INVALIDARG;
    }
    soui::STileView* list = FindControl<soui::STileView>(L"lv_dropBox_examlist", __LINE__);
    if (!list)
        return E_FAIL;
    // The adapter is created only once, or again when the list has none. Later calls reuse it and
    // only replace its data.
    if (!list->GetAdapter() || !m_examListAdapter) {
        m_examListAdapter = new CExamListAdapter(this);
        list->SetAdapter(m_examListAdapter);
        m_examListAdapter->Release();  // the list holds the adapter from now on
    }
    // notifyDataSetChanged makes the list redraw its rows from the new data.
    m_examListAdapter->SetData(exams);
    m_examListAdapter->notifyDataSetChanged();

    ULONG count = 0;
    exams->GetCount(&count);
    soui::SWindow* examName = FindControl<soui::SWindow>(L"edit_task_name", __LINE__);
    if (!examName)
        return E_FAIL;
    // The edit is cleared before any early return. With an empty array it stays blank, so
    // ShownExam finds no exam and CreatePlanFromExam fails. m_chosenExamIndex is not changed in
    // that case.
    examName->SetWindowText(L"");
    if (count == 0)
        return 0;

    CComPtr<IDataStruct> first;
    const HRESULT read = exams->GetStruct(0, &first);
    if (FAILED(read) || !first) {
        OMBI_ASSERT_OUT(operation_dlg::kAssertSource, L"first", L"first exam unreadable");
        // A failing read returns its own HRESULT. A read that succeeds without giving a record
        // returns E_FAIL.
        return FAILED(read) ? read : E_FAIL;
    }
    CComBSTR title;
    first->GetString(L"title", &title);
    // A null BSTR becomes an empty title. Otherwise Length bounds the copy.
    examName->SetWindowText(title ? std::wstring(title, title.Length()) : std::wstring());
    // The first exam becomes the chosen one, matching the title shown in the edit.
    m_chosenExamIndex = 0;
    return 0;
}

void COperationDlg::SetExamName(const std::wstring& title)
{
    soui::SWindow* examName = FindControl<soui::SWindow>(L"edit_task_name", __LINE__);
    if (!examName)
        return;
    // The edit is set to a single space, repainted and updated at once, and only then given the
    // title.
    examName->SetWindowText(L" ");
    examName->Invalidate();
    examName->Update();
    examName->SetWindowText(title);
}

int COperationDlg::GetExamListLeft()
{
    soui::SWindow* list = FindControl<soui::SWindow>(L"lv_dropBox_examlist", __LINE__);
    // When the list is missing, the int holds E_FAIL instead of a coordinate.
    if (!list)
        return E_FAIL;
    // Left edge of the list's window rectangle.
    return list->GetWindowRect().left;
}

HRESULT COperationDlg::OnNextStep()
{
    soui::SWindow* list = FindControl<soui::SWindow>(L"lv_dropBox_examlist", __LINE__);
    if (!list)
        return E_FAIL;
    // While the list has focus, the button only closes the drop-down. No plan is requested.
    if (list->IsFocused()) {
        CloseDropDown();
        return S_OK;
    }
    soui::SWindow* examName = FindControl<soui::SWindow>(L"edit_task_name", __LINE__);
    if (!examName)
        return E_FAIL;
    // An empty or blank exam title shows the choose-exam tip over the cover instead of going on.
    if (operation_dlg::Trim(examName->GetWindowText()).empty()) {
        ShowControl(L"wnd_cover_ban_operation", true);
        ShowControl(L"wnd_choose_mission_tip", true);
        return S_OK;
    }

    // The folder is checked before the plan is requested, so that no plan is created for a scan
    // that cannot start.
    soui::SWindow* address = FindControl<soui::SWindow>(L"link_scanner_create_mission", __LINE__);
    if (!address)
        return E_FAIL;
    const std::wstring folder = operation_dlg::Trim(address->GetWindowText());
    // A blank folder shows the folder error and stops before any plan is requested.
    if (folder.empty()) {
        ShowControl(L"window_choose_scanner_dir_error", true);
        return S_OK;
    }

    // Watching starts only for the plan just requested: without a valid exam there is none.
    if (FAILED(CreatePlanFromExam())) {
        ShowControl(L"wnd_cover_ban_operation", true);
        ShowControl(L"wnd_choose_mission_tip", true);
        return S_OK;
    }

    // The steps after a plan request: start watching, show the file tip, save the folder, show the
    // scanning page. If the tip is missing, E_FAIL returns after watching has started but before
    // the folder is saved.
    m_controller->StartMonitorFolder(folder);
    if (FAILED(ShowControl(L"wnd_file_manage_tip", true)))
        return E_FAIL;
    m_controller->SaveScanDirectory(folder);
    ShowScannerPage(CScannerPanelManager::kPageScanning);
    return S_OK;
}

// Requests a marking plan named after the exam title for the chosen exam. It returns E_FAIL when a
// needed control is missing, the title is blank or no exam id is found. Otherwise it returns the
// controller's result.
HRESULT COperationDlg::CreatePlanFromExam()
{
    static const wchar_t* const kNeeded[] = {L"wnd_cover_ban_operation",       L"wnd_create_mission",
                                             L"edit_task_name",                L"text_create_mission_name_null",
                                             L"text_create_mission_name_error", L"text_create_mission_name_Illegal"};
    // FindControl is run on each needed control first, so the FindChildByName call below finds a
    // control that this loop already found.
    for (const wchar_t* name : kNeeded) {
        if (!FindControl<soui::SWindow>(name, __LINE__))
            return E_FAIL;
    }
    // The untrimmed edit text becomes the plan name. Trimming is used only to test for blankness.
    const std::wstring planName = FindChildByName(L"edit_task_name")->GetWindowText();
    if (operation_dlg::Trim(planName).empty())
        return E_FAIL;
    const ExamChoice exam = ShownExam();
    // Exam id 0 is how ShownExam reports that no exam could be resolved.
    if (exam.examId == 0) {
        XLog(64, L"创建阅卷任务失败：没有有效的考试（序号%d）", m_chosenExamIndex);
        return E_FAIL;
    }
    const HRESULT requested = m_controller->RequestCreatePlan(planName, m_controller->GetSchoolId(), exam.examId);
    // m_planExam changes only when the request succeeds, so a failed request keeps the earlier
    // plan's exam.
    if (SUCCEEDED(requested))
        m_planExam = exam;
    return requested;
}

// Resolves the exam id through the adapter at m_chosenExamIndex and adds the current check mode.
// With a blank edit, no adapter or a failed lookup, the default ExamChoice is returned unchanged.
COperationDlg::ExamChoice COperationDlg::ShownExam()
{
    ExamChoice shown;
    soui::SWindow* examName = FindChildByName(L"edit_task_name");
    if (!examName || operation_dlg::Trim(examName->GetWindowText()).empty() || !m_examListAdapter)
        return shown;
    int examId = 0;
    if (FAILED(m_examListAdapter->GetExamId(m_chosenExamIndex, &examId)))
        return shown;
    shown.examId = examId;
    shown.checkMode = GetCheckMode();
    return shown;
}

// True only for a resolved exam that equals m_planExam, the choice recorded by the last successful
// plan request.
bool COperationDlg::ShownExamHasPlan()
{
    const ExamChoice shown = ShownExam();
    return shown.examId != 0 && shown == m_planExam;
}

// Only backslashes split the path. Example: "D:\scans" gets "\" plus the name, "D:\" gets just the
// name, and a last component already containing the name is returned as it is.
std::wstring COperationDlg::AppendScanFolderName(const std::wstring& chosen)
{
    const size_t slash = chosen.find_last_of(L'\\');
    const std::wstring last = slash == std::wstring::npos ? chosen : chosen.substr(slash + 1);
    if (last.find(kScanFolderName) != std::wstring::npos)
        return chosen;
    if (!chosen.empty() && chosen.back() == L'\\')
        return chosen + kScanFolderName;
    return chosen + L"\\" + kScanFolderName;
}

HRESULT COperationDlg::ChooseScanFolder(std::wstring* folder)
{
    std::wstring chosen;
    // A failed browse or an empty choice clears the output and returns E_FAIL.
    if (FAILED(m_controller->BrowseForFolder(GetForegroundWindow(), &chosen)) || chosen.empty()) {
        folder->clear();
        return E_FAIL;
    }
    *folder = AppendScanFolderName(chosen);
    return S_OK;
}

void COperationDlg::OnBrowseScanFolder()
{
    // Any earlier folder error is hidden before the browse dialog opens.
    if (soui::SWindow* error = FindControl<soui::SWindow>(L"window_choose_scanner_dir_error", __LINE__))
        error->SetVisible(FALSE, TRUE);
    std::wstring folder;
    if (SUCCEEDED(ChooseScanFolder(&folder))) {
        // The folder goes both into m_chosenScanFolder and into the address link, whose text
        // OnNextStep reads.
        m_chosenScanFolder = folder;
        if (soui::SWindow* address = FindControl<soui::SWindow>(L"link_scanner_create_mission", __LINE__))
            address->SetWindowText(folder);
    }
    CloseDropDown();
}
