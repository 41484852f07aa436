// The name-tip window: a small transparent window that shows an exam's whole title while the
// mouse rests on a title too wide for the exam list.
#include "OperationDlg/OperationDlg.h"

#include <new>

#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlgSource.h"

namespace {
const int kTipWidth = 500;
const int kTipCreateHeight = 22;
const int kTipHeight = 23;
}  // namespace

HRESULT COperationDlg::CreateNameTipWindow()
{
    m_nameTipWnd.reset(new (std::nothrow) soui::SHostWnd(L"LAYOUT:dlg_tips"));
    if (!m_nameTipWnd)
        return E_FAIL;
    if (!m_nameTipWnd->Create(m_hWnd, 0, 0, kTipWidth, kTipCreateHeight)) {
        m_nameTipWnd.reset();
        return E_FAIL;
    }
    m_nameTipWnd->ShowWindow(SW_SHOW);
    if (soui::SWindow* root = m_nameTipWnd->GetRoot())
        root->SetVisible(FALSE, TRUE);
    return S_OK;
}

void COperationDlg::ShowNameTip(const std::wstring& text, int x, int y, int width)
{
    if (!m_nameTipWnd || !m_nameTipWnd->IsWindow())
        return;
    soui::SWindow* tips = m_nameTipWnd->FindChildByName(L"name_tips");
    if (!tips) {
        operation_dlg::ReportMissingControl(__LINE__, L"name_tips");
        return;
    }
    tips->SetWindowText(text);
    m_nameTipWnd->SetWindowPos(nullptr, x, y, width, kTipHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (soui::SWindow* root = m_nameTipWnd->GetRoot())
        root->SetVisible(TRUE, TRUE);
}

void COperationDlg::HideNameTip()
{
    if (!m_nameTipWnd || !m_nameTipWnd->IsWindow())
        return;
    soui::SWindow* root = m_nameTipWnd->GetRoot();
    if (root && root->IsVisible(FALSE))
        root->SetVisible(FALSE, TRUE);
}
