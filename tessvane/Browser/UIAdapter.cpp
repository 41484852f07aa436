/*
 * Adds the browser library to the core adapter: Init starts it before the core's own setup, and
 * the registration hook adds the browser window class and the loops that run its work.
 */
#include "UIAdapter.h"

#include <memory>

#include <soui/SApplication.h>

#include "AssertOut.h"
#include "InitCef.h"
#include "SCefWebView.h"
#include "UIResourceIndex.h"

namespace {

const wchar_t kSourceName[] = L"UIAdapter";

}  // namespace

CUIAdapter* CUIAdapter::GetInstance()
{
    // Made on the first call and kept for the life of the process; callers get a raw pointer they
    // do not own.
    static const std::shared_ptr<CUIAdapter> instance = std::make_shared<CUIAdapter>();
    return instance.get();
}

// The label client's avatar shows a photo that the main window downloads.
CUIAdapter::CUIAdapter()
    : CUIAdapterCore(kit_setup::NamedIdTable{GetNamedIdTable(), GetNamedIdCount()},
                     SHeadPhotoCtrl::MissingPicture::kLeftToOwner)
{
}

HRESULT CUIAdapter::Init()
{
    // InitCef's result is not looked at; Init returns the core Init's result.
    InitCef();
    return CUIAdapterCore::Init();
}

int CUIAdapter::Run(HWND mainWindow)
{
    soui::SApplication* application = GetApplication();
    if (!application) {
        OMBI_ASSERT_OUT(kSourceName, L"m_application", L"no application");
        return -1;
    }
    return application->Run(mainWindow);
}

HRESULT CUIAdapter::RegisterProgramWindows(soui::SApplication* application)
{
    application->RegisterWindowClass<SCefWebView>();
    application->SetMsgLoopFactory(&m_loopFactory);
    return S_OK;
}
