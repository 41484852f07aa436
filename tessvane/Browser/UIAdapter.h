// CUIAdapter of the label client: starts the browser library first, then GDI+ and the window
// kit's application with the label client's window classes ("gifplayer", "freeMoveWindow",
// "headctrl", "cef"), skins, resources and named-ID table, and hands the kit loops that also run
// the browser library's work.
//
// Lives on the UI thread.
#pragma once

#include <windows.h>

#include "SMsgLoopCef.h"
#include "UIAdapterCore/UIAdapterCore.h"

class CUIAdapter : public CUIAdapterCore {
public:
    static CUIAdapter* GetInstance();

    CUIAdapter();

    // Before any window exists; always 0 (failing steps are reported).
    HRESULT Init();
    // Runs the kit's message loop for the main window; its exit code.
    int Run(HWND mainWindow);

protected:
    // "cef", and the loops that run the browser library's work.
    HRESULT RegisterProgramWindows(soui::SApplication* application) override;

private:
    SMsgLoopFactory m_loopFactory;
};
