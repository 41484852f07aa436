// CUIAdapter: starts GDI+ and the window kit's application, and registers the marking client's
// window classes, skins, resources and named-ID table with it.
//
// Lives on the UI thread.
#pragma once

#include "UIAdapterCore/UIAdapterCore.h"

class CUIAdapter : public CUIAdapterCore {
public:
    static CUIAdapter* GetInstance();

    CUIAdapter();

protected:
    // "controlbase", "configspinitemctrl", "radio2" and "scrolltext".
    HRESULT RegisterProgramWindows(soui::SApplication* application) override;
};
