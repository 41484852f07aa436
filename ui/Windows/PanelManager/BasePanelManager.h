// CBasePanelManager: drives one panel of a host window (its "host"), finding the panel's controls
// by name to show, hide, enable, fill or subscribe them. The host is never owned.
#pragma once

#include <windows.h>

#include <soui/SEvents.h>
#include <soui/SWindow.h>

class CBasePanelManager {
public:
    CBasePanelManager() = default;
    virtual ~CBasePanelManager();
    CBasePanelManager(const CBasePanelManager&) = delete;
    CBasePanelManager& operator=(const CBasePanelManager&) = delete;

    virtual HRESULT Init(soui::SWindow* host);
    virtual HRESULT UnInit();
    // Shows or hides the host, redrawn at once.
    virtual HRESULT Show(bool visible);

    int IsInited() const { return m_inited; }
    soui::SWindow* GetHost() const { return m_host; }

    // Any control of that name below the host, or null.
    soui::SWindow* FindChild(LPCWSTR name) const;
    soui::SWindow* FindChildWindow(LPCWSTR name) const;
    soui::SWindow* FindCheckBox(LPCWSTR name) const;
    // The host's own visibility, its parents not considered.
    bool IsHostVisible() const;
    HWND GetHostHwnd() const;
    HRESULT UpdateHostLayout();
    HRESULT RefreshHost();

    HRESULT SetChildAttribute(LPCWSTR childName, LPCWSTR attribute, LPCWSTR value);
    HRESULT ShowChild(LPCWSTR childName, bool visible);
    HRESULT SetChildCheck(LPCWSTR checkBoxName, bool checked);
    // S_OK without effect while the manager is not initialised.
    HRESULT SetChildText(LPCWSTR childName, LPCWSTR text);
    HRESULT SubscribeChildEvent(LPCWSTR childName, int eventId, const soui::Subscriber& subscriber);
    HRESULT SendChildMessage(LPCWSTR childName, UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);
    HRESULT EnableChild(LPCWSTR childName, bool enable);

private:
    int m_inited = 0;
    soui::SWindow* m_host = nullptr;
};
