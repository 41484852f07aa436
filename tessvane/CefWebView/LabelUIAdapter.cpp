/*
 * Sets up GDI+ and the window kit's application for the label client on the calling thread. Init
 * can be called again: GDI+ starts once per token and the application is built only once. Uninit
 * undoes both and removes the menu hook, after which Init builds them anew.
 */
#include "LabelUIAdapter.h"

#include <gdiplus.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SApplication.h>
#include <soui/SGifPlayer.h>
#include <soui/SMenuWndHook.h>
#include <soui/SResProvider.h>
#include <soui/SWindow.h>

#include "CommandLineMgr.h"
#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "SCefWebView.h"
#include "UIResourceIndex.h"

namespace {

std::wstring SignedInPhotoPath() { return CCommandLineMgr::GetInstance()->GetHeadPhoto(); }

}  // namespace

CUIAdapter* CUIAdapter::GetInstance()
{
    // A function-local static, built on the first call and destroyed at process exit.
    static CUIAdapter s_instance;
    return &s_instance;
}

HRESULT CUIAdapter::Init()
{
    // The browser library's start (InitCef) comes first in the adapter that starts the browser;
    // this stand-in starts none.
    if (!m_gdiplusToken) {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) != Gdiplus::Ok)
            OutputDebugStringW(L"Fail to initialize GDI+\n");
    }
    if (m_application)
        return 0;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    m_application = new soui::SApplication(module, L"SOUIHOST");
    m_application->RegisterWindowClass<soui::SGifPlayer>();
    m_application->RegisterWindowFactory(L"freeMoveWindow", [] { return new soui::SWindow; });
    // The avatar control gets the function that reads the head-photo path from the command line,
    // not a fixed path.
    m_application->RegisterWindowFactory(
        L"headctrl", [] { return static_cast<soui::SWindow*>(new SHeadPhotoCtrl(&SignedInPhotoPath)); });
    m_application->RegisterWindowClass<SCefWebView>();
    m_application->LoadSystemNamedResource(new soui::SResProviderPE(module));
    m_application->InitXmlNamedID(GetNamedIdTable(), GetNamedIdCount(), TRUE);
    m_application->AddResProvider(new soui::SResProviderPE(module), L"uidef:xml_init");
    soui::SMenuWndHook::InstallHook(GetCurrentThreadId(), L"_skin.sys.menu.border");
    return 0;
}

int CUIAdapter::Run(HWND mainWindow)
{
    return m_application ? m_application->Run(mainWindow) : -1;
}

void CUIAdapter::Uninit()
{
    // The hook goes first and GDI+ last, the reverse of Init's order.
    soui::SMenuWndHook::UnInstallHook(GetCurrentThreadId());
    delete m_application;
    m_application = nullptr;
    if (m_gdiplusToken) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
        m_gdiplusToken = 0;
    }
}
