/*
 * Gives the program one CUIAdapter, built on first use with the program's named-ID table and the
 * download behaviour for missing head photos. It also adds the program's four window classes to
 * the kit's application.
 */
#include "UIAdapter.h"

#include <memory>

#include <soui/SApplication.h>

#include "UIControlFactories.h"
#include "UIResourceIndex.h"

CUIAdapter* CUIAdapter::GetInstance()
{
    // The static shared_ptr keeps the adapter until static destruction, so the returned raw
    // pointer stays valid for the rest of the run.
    static const std::shared_ptr<CUIAdapter> instance = std::make_shared<CUIAdapter>();
    return instance.get();
}

CUIAdapter::CUIAdapter()
    : CUIAdapterCore(kit_setup::NamedIdTable{GetNamedIdTable(), GetNamedIdCount()},
                     SHeadPhotoCtrl::MissingPicture::kDownload)
{
}

HRESULT CUIAdapter::RegisterProgramWindows(soui::SApplication* application)
{
    // These names are the tags that layouts use to have the kit create each control through its
    // factory.
    application->RegisterWindowFactory(L"controlbase", ControlBaseFactory());
    application->RegisterWindowFactory(L"configspinitemctrl", ConfigSpinItemCtrlFactory());
    application->RegisterWindowFactory(L"radio2", RadioBox2Factory());
    application->RegisterWindowFactory(L"scrolltext", ScrollTextFactory());
    return S_OK;
}
