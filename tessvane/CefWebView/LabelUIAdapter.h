// CUIAdapter of the label client: starts GDI+ and the window kit's application, registers the
// program's window classes and resources, and runs the kit's message loop. This stand-in does not
// start the browser library.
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
    // Runs the kit's message loop for the main window; its result.
    int Run(HWND mainWindow);
    void Uninit();

    soui::SApplication* GetApplication() const { return m_application; }

private:
    ULONG_PTR m_gdiplusToken = 0;
    soui::SApplication* m_application = nullptr;
};
