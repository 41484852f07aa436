#include "UIAdapter.h"

#include <memory>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <soui/SApplication.h>
#include <soui/SGifPlayer.h>
#include <soui/SMenuWndHook.h>
#include <soui/SResProvider.h>
#include <soui/SWindow.h>

#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "InitCef.h"
#include "KitSetup/KitSetup.h"
#include "SCefWebView.h"

namespace {

const wchar_t kSourceName[] = L"UIAdapter";

HINSTANCE ProgramModule() { return GetModuleHandleW(nullptr); }

}  // namespace

CUIAdapter* CUIAdapter::GetInstance()
{
    static const std::shared_ptr<CUIAdapter> instance = std::make_shared<CUIAdapter>();
    return instance.get();
}

HRESULT CUIAdapter::Init()
{
    InitCef();
    kit_setup::StartGdiplus();
    CreateApplication();
    RegisterWindowFactories();
    RegisterSkinFactories();
    LoadSystemResources();
    LoadAppResources();
    soui::SMenuWndHook::InstallHook(GetCurrentThreadId(), L"_skin.sys.menu.border");
    return 0;
}

void CUIAdapter::Uninit()
{
    kit_setup::StopGdiplus();
    delete m_application;
    m_application = nullptr;
    soui::SMenuWndHook::UnInstallHook(GetCurrentThreadId());
    kit_setup::ShutdownSkins();
}

int CUIAdapter::Run(HWND mainWindow)
{
    if (!m_application) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"m_application", L"no application");
        return -1;
    }
    return m_application->Run(mainWindow);
}

HRESULT CUIAdapter::CreateApplication()
{
    if (!m_application)
        m_application = new soui::SApplication(ProgramModule(), L"SOUIHOST");
    return S_OK;
}

HRESULT CUIAdapter::RegisterWindowFactories()
{
    if (!m_application) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"m_application", L"no application");
        return E_FAIL;
    }
    m_application->RegisterWindowClass<soui::SGifPlayer>();
    m_application->RegisterWindowFactory(L"freeMoveWindow", [] { return new soui::SWindow; });
    m_application->RegisterWindowFactory(L"headctrl", [this] {
        return static_cast<soui::SWindow*>(new SHeadPhotoCtrl([this] { return m_photo ? m_photo() : std::wstring(); }));
    });
    RegisterCefWebView();
    m_application->SetMsgLoopFactory(&m_loopFactory);
    return S_OK;
}

HRESULT CUIAdapter::RegisterCefWebView()
{
    m_application->RegisterWindowClass<SCefWebView>();
    return S_OK;
}

HRESULT CUIAdapter::RegisterSkinFactories() { return kit_setup::RegisterSkinFactories(m_application); }

HRESULT CUIAdapter::LoadSystemResources() { return kit_setup::LoadSystemResources(m_application); }

HRESULT CUIAdapter::LoadAppResources() { return kit_setup::LoadAppResources(m_application); }
