// The update window: a host window over the layout "XML_Upgrade", driven through IOmbiUIEvent.
#pragma once

#include <soui/SHostWnd.h>

#include "IOmbiUIEvent.h"

class CUpgradeDlg : public soui::SHostWnd {
public:
    CUpgradeDlg();

    virtual void SetUIEvent(IOmbiUIEvent* uiEvent) { m_uiEvent = uiEvent; }
    virtual void ClearUIEvent() { m_uiEvent = nullptr; }

protected:
    IOmbiUIEvent* m_uiEvent = nullptr;
};
