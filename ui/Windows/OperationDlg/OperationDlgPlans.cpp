// The plan tip over a plan list, the plan-name check, and the boxes of the window that no road of
// the program shows yet.
#include "OperationDlg/OperationDlg.h"

#include "OperationDlg/OperationDlgSource.h"

// Both positions are SOUI pos strings from the caller. The text reads as name followed by the time
// in brackets. All three controls must exist, or nothing changes.
HRESULT COperationDlg::ShowPlanHoverTip(const std::wstring& name, const std::wstring& time,
                                        const std::wstring& tipPos, const std::wstring& arrowPos)
{
    soui::SWindow* tip = FindControl<soui::SWindow>(L"wnd_mission_mouse_tip", __LINE__);
    soui::SWindow* arrow = FindControl<soui::SWindow>(L"hover_flag", __LINE__);
    soui::SWindow* text = FindControl<soui::SWindow>(L"text_mission_info_tip", __LINE__);
    if (!tip || !arrow || !text)
        return E_FAIL;
    tip->SetAttribute(L"pos", tipPos);
    arrow->SetAttribute(L"pos", arrowPos);
    text->SetWindowText(name + L" [" + time + L"]");
    tip->SetVisible(TRUE, TRUE);
    arrow->SetVisible(TRUE, TRUE);
    return S_OK;
}

// Only the tip window is hidden here.
HRESULT COperationDlg::HidePlanHoverTip() { return ShowControl(L"wnd_mission_mouse_tip", false); }

HRESULT COperationDlg::SetUploadingTipText(bool uploading)
{
    soui::SWindow* text = FindControl<soui::SWindow>(L"text_uploading_tip_text", __LINE__);
    if (!text)
        return E_FAIL;
    // The flag picks the uploading text, otherwise the scanning text.
    text->SetWindowText(uploading ? L"正在上传答题卡..." : L"正在扫描答题卡...");
    return S_OK;
}

HRESULT COperationDlg::ShowCreatePlanError()
{
    // The cover is shown first. If it is missing, the error box is not shown.
    if (FAILED(ShowControl(L"wnd_cover_ban_operation", true)))
        return E_FAIL;
    return ShowControl(L"wnd_create_mission_error", true);
}

// Returns 1 at the first character that is not an ASCII digit or letter, an underscore or an
// ideograph in U+4E00 to U+9FFF. It returns 0 otherwise, including for an empty name. Example: "a
// b" gives 1 because of the space.
int COperationDlg::CheckPlanName(const std::wstring& name)
{
    for (wchar_t c : name) {
        const bool digit = c >= L'0' && c <= L'9';
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool ideograph = c >= 0x4E00 && c <= 0x9FFF;
        if (!digit && !letter && !ideograph && c != L'_')
            return 1;
    }
    return 0;
}
