/*
 * Runs the shared start in a fixed order: GDI+ first, then the application, whose factories, skins
 * and resources all need it, then the menu hook. Uninit undoes these steps. Each step reports its
 * own failure, so Init answers 0 regardless.
 */
#include "UIAdapterCore/UIAdapterCore.h"

#include <soui/SApplication.h>
#include <soui/SGifPlayer.h>
#include <soui/SMenuWndHook.h>
#include <soui/SWindow.h>

#include "AssertOut.h"

namespace {

const wchar_t kSourceName[] = L"UIAdapter";

HINSTANCE ProgramModule() { return GetModuleHandleW(nullptr); }

}  // namespace

CUIAdapterCore::CUIAdapterCore(const kit_setup::NamedIdTable& namedIds, SHeadPhotoCtrl::MissingPicture missingPhoto)
    : m_namedIds(namedIds), m_missingPhoto(missingPhoto)
{
}

HRESULT CUIAdapterCore::Init()
{
    kit_setup::StartGdiplus();
    CreateApplication();
    RegisterWindowFactories();
    RegisterSkinFactories();
    LoadSystemResources();
    LoadAppResources();
    soui::SMenuWndHook::InstallHook(GetCurrentThreadId(), L"_skin.sys.menu.border");
    return 0;
}

void CUIAdapterCore::Uninit()
{
    kit_setup::StopGdiplus();
    delete m_application;
    m_application = nullptr;
    soui::SMenuWndHook::UnInstallHook(GetCurrentThreadId());
    kit_setup::ShutdownSkins();
}

HRESULT CUIAdapterCore::CreateApplication()
{
    // Repeated calls keep the first application.
    if (!m_application)
        m_application = new soui::SApplication(ProgramModule(), L"SOUIHOST");
    return S_OK;
}

HRESULT CUIAdapterCore::RegisterWindowFactories()
{
    if (!m_application) {
        OMBI_ASSERT_OUT(kSourceName, L"m_application", L"no application");
        return E_FAIL;
    }
    m_application->RegisterWindowClass<soui::SGifPlayer>();
    m_application->RegisterWindowFactory(L"freeMoveWindow", [] { return new soui::SWindow; });
    // The factory captures the adapter, so the adapter must outlive every avatar control; the
    // photo callback reads m_photo only when a copy is named, so a later SetPhotoSource still
    // takes effect.
    m_application->RegisterWindowFactory(L"headctrl", [this] {
        return static_cast<soui::SWindow*>(new SHeadPhotoCtrl([this] { return PhotoPath(); }, m_missingPhoto));
    });
    // The subclass hook runs only after the common classes are in place, and its result becomes
    // this step's answer.
    return RegisterProgramWindows(m_application);
}

HRESULT CUIAdapterCore::RegisterSkinFactories() { return kit_setup::RegisterSkinFactories(m_application); }

HRESULT CUIAdapterCore::LoadSystemResources() { return kit_setup::LoadSystemResources(m_application, m_namedIds); }

HRESULT CUIAdapterCore::LoadAppResources() { return kit_setup::LoadAppResources(m_application); }
