// Switching between the program's windows: the sign-in window at start, the operation window
// after a sign-in, the update window when a newer version waits.
#include "UIImp.h"
#include "TextEncoding.h"

#include <new>

#include <QuarneBase/QuarneBaseApi.h>

#include "ForegroundWindow.h"
#include "LoginDlg/LoginDlg.h"
#include "OperationDlg/OperationDlg.h"
#include "ToastDlg/ToastDlg.h"
#include "UpgradeDlg/UpgradeDlg.h"
#include "AssertOut.h"

namespace {
const int kOperationWindowWidth = 598;
const int kOperationWindowHeight = 418;
}  // namespace

bool CUIImp::HasOperationWindow() const { return m_pOperationDlg && m_pOperationDlg->IsWindow(); }

bool CUIImp::ShowLoginWindow()
{
    if (!m_pLoginDlg) {
        m_pLoginDlg = new (std::nothrow) CLoginDlg(this);
        if (!m_pLoginDlg) {
            OMBI_ASSERT_OUT(L"UIImp", L"m_pLoginDlg", L"no sign-in window");
            return false;
        }
    }
    RECT empty = {0, 0, 0, 0};
    m_pLoginDlg->Create(m_hWnd, empty);
    m_pLoginDlg->SendMessage(WM_INITDIALOG);
    m_pLoginDlg->CenterWindow();
    m_pLoginDlg->ShowWindow(SW_SHOWNORMAL);
    return true;
}

bool CUIImp::ShowOperationWindow()
{
    if (!m_pOperationDlg) {
        m_pOperationDlg = new (std::nothrow) COperationDlg(this, &m_upload);
        if (!m_pOperationDlg) {
            OMBI_ASSERT_OUT(L"UIImp", L"m_pOperationDlg", L"no operation window");
            return false;
        }
        m_upload.SetView(m_pOperationDlg);
    }
    // A second sign-in result finds the window made already: it is only brought forward, as a
    // second Create of the same object would fail and leave the first window without its state.
    if (m_pOperationDlg->IsWindow()) {
        m_pOperationDlg->ShowWindow(SW_SHOWNORMAL);
        m_pOperationDlg->BringToFront();
        return true;
    }
    // The sign-in carries the account as UTF-8; the operation window keys its settings by it in
    // the ANSI code page.
    m_pOperationDlg->SetAccount(Utf8ToAnsi(m_session.TypedAccount()));
    m_pOperationDlg->LoadSettings();
    RECT rect = {0, 0, kOperationWindowWidth, kOperationWindowHeight};
    m_pOperationDlg->Create(m_hWnd, rect);
    m_pOperationDlg->SendMessage(WM_INITDIALOG);
    m_pOperationDlg->CenterWindow();
    m_pOperationDlg->ShowWindow(SW_SHOWNORMAL);
    return true;
}

HRESULT CUIImp::_UIThread_RedrawOperationWindow()
{
    if (!m_pOperationDlg || !m_pOperationDlg->IsWindow()) {
        OMBI_ASSERT_OUT(L"UIImp", L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    ::InvalidateRect(m_pOperationDlg->m_hWnd, nullptr, TRUE);
    return 0;
}

void CUIImp::BringOperationWindowToFront()
{
    if (m_pOperationDlg && m_pOperationDlg->IsWindow()) {
        m_pOperationDlg->ShowWindow(SW_SHOWNORMAL);
        m_pOperationDlg->BringToFront();
        return;
    }
    ShowOperationWindow();
}

bool CUIImp::ShowUpgradeWindow()
{
    if (!m_pUpgradeDlg) {
        m_pUpgradeDlg = new (std::nothrow) CUpgradeDlg(this, m_hWnd);
        if (!m_pUpgradeDlg) {
            OMBI_ASSERT_OUT(L"UIImp", L"m_pUpgradeDlg", L"no update window");
            return true;
        }
    }
    RECT empty = {0, 0, 0, 0};
    m_pUpgradeDlg->Create(GetActiveWindow(), empty);
    m_pUpgradeDlg->SendMessage(WM_INITDIALOG);
    m_pUpgradeDlg->CenterWindow();
    m_pUpgradeDlg->ShowWindow(SW_SHOWNORMAL);
    ForceForegroundWindow(m_pUpgradeDlg->m_hWnd);
    return true;
}

// show 1: the one toast window, made on first use, shows text and title; any other value
// destroys it.
HRESULT CUIImp::ShowToast(int show, CStringW text, CStringW title)
{
    CheckUIThread(L"ShowToast");
    if (show != 1) {
        if (m_pToastDlg) {
            if (m_pToastDlg->IsWindow())
                m_pToastDlg->DestroyWindow();
            delete m_pToastDlg;
            m_pToastDlg = nullptr;
        }
        return 0;
    }
    if (!m_pToastDlg) {
        m_pToastDlg = new (std::nothrow) CToastDlg();
        if (!m_pToastDlg)
            return 0;
        m_pToastDlg->Create(nullptr, 0, 0, CToastDlg::kWidth, CToastDlg::kHeight);
        m_pToastDlg->SendMessage(WM_INITDIALOG);
    }
    m_pToastDlg->CenterWindow();
    m_pToastDlg->ShowWindow(SW_SHOW);
    ForceForegroundWindow(m_pToastDlg->m_hWnd);
    m_pToastDlg->SetText(text);
    m_pToastDlg->SetTitle(title);
    return 0;
}

void CUIImp::DestroyWindows()
{
    m_upload.SetView(nullptr);
    m_pOperationDlg = nullptr;
    delete m_pLoginDlg;
    m_pLoginDlg = nullptr;
    if (m_pUpgradeDlg) {
        m_pUpgradeDlg->ClearUIEvent();
        if (m_pUpgradeDlg->IsWindow())
            m_pUpgradeDlg->DestroyWindow();
        m_pUpgradeDlg = nullptr;
    }
    if (m_pToastDlg) {
        if (m_pToastDlg->IsWindow())
            m_pToastDlg->DestroyWindow();
        delete m_pToastDlg;
        m_pToastDlg = nullptr;
    }
}
