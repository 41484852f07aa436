// CUIAdapter: starts GDI+ and the window kit's application, and registers the program's window
// classes, skins, resources and named-ID table with it.
#pragma once

#include <windows.h>

namespace soui {
class SApplication;
}

class CUIAdapter {
public:
    static CUIAdapter* GetInstance();

    // Before any window exists; always 0 (failing steps are reported).
    HRESULT Init();
    void Uninit();

    soui::SApplication* GetApplication() const { return m_application; }

private:
    HRESULT CreateApplication();
    HRESULT RegisterWindowFactories();
    HRESULT RegisterSkinFactories();
    HRESULT LoadSystemResources();
    HRESULT LoadAppResources();

    soui::SApplication* m_application = nullptr;
};
