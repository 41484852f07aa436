/*
 * Implements the panel manager's helpers over a host window that Init stores and UnInit forgets.
 * Nearly every helper works the same way: it looks up a control below the host by name, reports
 * through OMBI_ASSERT_OUT and returns a failing HRESULT when the name, the control or the host is
 * missing, and otherwise applies one change to that control. Init must come first, because before
 * it the host is null and the helpers fail or do nothing. FindOfClass narrows a lookup to one
 * control class.
 */
#include "PanelManager/BasePanelManager.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "XLog.h"

namespace {
const wchar_t kSource[] = L"BasePanelManager";

// Returns the child only when its class matches, so a control with the right name but the wrong
// kind counts as missing. A null host or name gives null.
soui::SWindow* FindOfClass(soui::SWindow* host, LPCWSTR name, LPCWSTR className)
{
    if (!host || !name)
        return nullptr;
    soui::SWindow* found = host->FindChildByName(name);
    return found && found->IsClass(className) ? found : nullptr;
}
}  // namespace

CBasePanelManager::~CBasePanelManager() = default;

HRESULT CBasePanelManager::Init(soui::SWindow* host)
{
    if (!host) {
        OMBI_ASSERT_OUT(kSource, L"host", L"no host");
        return E_INVALIDARG;
    }
    m_host = host;
    // m_host and m_inited are set together here and cleared together in UnInit, so a helper that
    // checks either one sees the same state.
    m_inited = 1;
    return S_OK;
}

HRESULT CBasePanelManager::UnInit()
{
    if (!m_host) {
        OMBI_ASSERT_OUT(kSource, L"m_host", L"no host");
        return E_FAIL;
    }
    // Only forgets the host. The host window itself is left as it is, and helpers called after
    // this fail their checks again.
    m_host = nullptr;
    m_inited = 0;
    return S_OK;
}

HRESULT CBasePanelManager::Show(bool visible)
{
    if (!m_inited || !m_host) {
        OMBI_ASSERT_OUT(kSource, L"m_inited && m_host", L"not initialised");
        return E_FAIL;
    }
    m_host->SetVisible(visible ? TRUE : FALSE, TRUE);
    return S_OK;
}

soui::SWindow* CBasePanelManager::FindChild(LPCWSTR name) const
{
    return m_host && name ? m_host->FindChildByName(name) : nullptr;
}

soui::SWindow* CBasePanelManager::FindChildWindow(LPCWSTR name) const
{
    soui::SWindow* found = FindOfClass(m_host, name, L"window");
    // Logs only when a host exists, so lookups made before Init stay silent. FindCheckBox never
    // logs.
    if (!found && m_host)
        XLog(64, L"no control %s", name ? name : L"");
    return found;
}

soui::SWindow* CBasePanelManager::FindCheckBox(LPCWSTR name) const { return FindOfClass(m_host, name, L"check"); }

bool CBasePanelManager::IsHostVisible() const { return m_host && m_host->IsVisible(FALSE); }

HWND CBasePanelManager::GetHostHwnd() const
{
    // Null when there is no host or the host has no container.
    return m_host && m_host->GetContainer() ? m_host->GetContainer()->GetHostHwnd() : nullptr;
}

HRESULT CBasePanelManager::UpdateHostLayout()
{
    if (!m_host) {
        OMBI_ASSERT_OUT(kSource, L"m_host", L"no host");
        return E_FAIL;
    }
    m_host->UpdateLayout();
    return S_OK;
}

HRESULT CBasePanelManager::RefreshHost()
{
    if (!m_host) {
        OMBI_ASSERT_OUT(kSource, L"m_host", L"no host");
        return E_FAIL;
    }
    m_host->Invalidate();
    m_host->Update();
    return S_OK;
}

HRESULT CBasePanelManager::SetChildAttribute(LPCWSTR childName, LPCWSTR attribute, LPCWSTR value)
{
    // An uninitialised manager is treated like a missing child: it is reported with the child's
    // name and returns E_FAIL.
    soui::SWindow* child = m_inited ? FindChild(childName) : nullptr;
    if (!child || !attribute || !value) {
        OMBI_ASSERT_OUT(kSource, L"child", childName ? childName : L"");
        return E_FAIL;
    }
    child->SetAttribute(attribute, value, FALSE);
    return S_OK;
}

HRESULT CBasePanelManager::ShowChild(LPCWSTR childName, bool visible)
{
    soui::SWindow* child = m_inited ? FindChild(childName) : nullptr;
    if (!child) {
        OMBI_ASSERT_OUT(kSource, L"child", childName ? childName : L"");
        return E_FAIL;
    }
    child->SetVisible(visible ? TRUE : FALSE, TRUE);
    return S_OK;
}

HRESULT CBasePanelManager::SetChildCheck(LPCWSTR checkBoxName, bool checked)
{
    // FindCheckBox checks only the host and the class, so a control of that name that is not of
    // class "check" fails here.
    soui::SWindow* check = FindCheckBox(checkBoxName);
    if (!check) {
        OMBI_ASSERT_OUT(kSource, L"check", checkBoxName ? checkBoxName : L"");
        return E_FAIL;
    }
    check->SetCheck(checked ? TRUE : FALSE);
    return S_OK;
}

HRESULT CBasePanelManager::SetChildText(LPCWSTR childName, LPCWSTR text)
{
    if (!childName || !text) {
        OMBI_ASSERT_OUT(kSource, L"childName && text", L"no name or text");
        return E_INVALIDARG;
    }
    // The arguments are checked before the flag, so a null name or text is reported even before
    // Init, while a valid call made before Init quietly succeeds.
    if (!m_inited)
        return S_OK;
    soui::SWindow* child = FindChild(childName);
    if (!child) {
        OMBI_ASSERT_OUT(kSource, L"child", childName);
        return E_FAIL;
    }
    child->SetWindowText(text);
    return S_OK;
}

HRESULT CBasePanelManager::SubscribeChildEvent(LPCWSTR childName, int eventId, const soui::Subscriber& subscriber)
{
    if (!childName) {
        OMBI_ASSERT_OUT(kSource, L"childName", L"no name");
        return E_INVALIDARG;
    }
    soui::SWindow* child = FindChild(childName);
    if (!child) {
        OMBI_ASSERT_OUT(kSource, L"child", childName);
        return E_FAIL;
    }
    child->SubscribeEvent(eventId, subscriber);
    return S_OK;
}

HRESULT CBasePanelManager::SendChildMessage(LPCWSTR childName, UINT message, WPARAM wParam, LPARAM lParam,
                                            BOOL* handled)
{
    if (!childName) {
        OMBI_ASSERT_OUT(kSource, L"childName", L"no name");
        return E_INVALIDARG;
    }
    soui::SWindow* child = FindChild(childName);
    if (!child) {
        OMBI_ASSERT_OUT(kSource, L"child", childName);
        return E_FAIL;
    }
    // done starts as FALSE, so *handled reads FALSE unless the child marks the message handled.
    // handled itself may be null.
    BOOL done = FALSE;
    child->SSendMessage(message, wParam, lParam, &done);
    if (handled)
        *handled = done;
    return S_OK;
}

HRESULT CBasePanelManager::EnableChild(LPCWSTR childName, bool enable)
{
    if (!childName) {
        OMBI_ASSERT_OUT(kSource, L"childName", L"no name");
        return E_INVALIDARG;
    }
    soui::SWindow* child = FindChild(childName);
    if (!child) {
        OMBI_ASSERT_OUT(kSource, L"child", childName);
        return E_FAIL;
    }
    child->EnableWindow(enable ? TRUE : FALSE, TRUE);
    return S_OK;
}
