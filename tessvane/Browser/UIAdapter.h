// CUIAdapter of the label client: starts the browser library first, then GDI+ and the window
// kit's application with the label client's window classes ("gifplayer", "freeMoveWindow",
// "headctrl", "cef"), skins, resources and named-ID table, and hands the kit loops that also run
// the browser library's work.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "SMsgLoopCef.h"

namespace soui {
class SApplication;
}

class CUIAdapter {
public:
    static CUIAdapter* GetInstance();

    // Before any window exists; always 0 (failing steps are reported).
    HRESULT Init();
    void Uninit();
    // Runs the kit's message loop for the main window; its exit code.
    int Run(HWND mainWindow);

    soui::SApplication* GetApplication() const { return m_application; }
    // Where the avatar control ("headctrl") takes the signed-in teacher's photo address from; set
    // before the first window is made.
    void SetPhotoSource(std::function<std::wstring()> photo) { m_photo = std::move(photo); }

private:
    HRESULT CreateApplication();
    HRESULT RegisterWindowFactories();
    HRESULT RegisterCefWebView();
    HRESULT RegisterSkinFactories();
    HRESULT LoadSystemResources();
    HRESULT LoadAppResources();

    soui::SApplication* m_application = nullptr;
    SMsgLoopFactory m_loopFactory;
    std::function<std::wstring()> m_photo;
};
