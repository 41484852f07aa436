/*
 * Provides free functions for starting the window kit: a use-counted GDI+ start for the kit, a
 * separate GDI+ start that lives with the skins, skin registration and the program's resource
 * providers. RegisterSkinFactories and LoadSystemResources report a null application and answer
 * E_FAIL.
 */
#include "KitSetup/KitSetup.h"

#include <gdiplus.h>
#include <stdio.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <soui/SApplication.h>
#include <soui/SResProvider.h>
#include <soui/SSkinGif.h>
#include <soui/SSkinImgList.h>

#include "AssertOut.h"

namespace kit_setup {

namespace {

const wchar_t kSourceName[] = L"UIAdapter";
ULONG_PTR g_skinGdiplusToken = 0;
ULONG_PTR g_gdiplusToken = 0;
// Counts the StartGdiplus calls not yet matched by a stop; the shared token is shut down when the
// count falls back to zero.
LONG g_gdiplusUseCount = 0;

HINSTANCE ProgramModule() { return GetModuleHandleW(nullptr); }

HRESULT NoApplication()
{
    OMBI_ASSERT_OUT(kSourceName, L"m_application", L"no application");
    return E_FAIL;
}

}  // namespace

void StartGdiplus()
{
    Gdiplus::GdiplusStartupInput input;
    // Only the first call starts GDI+ and later calls only count, so each successful StartGdiplus
    // needs one StopGdiplus; a failed start is not counted.
    if (g_gdiplusUseCount != 0 || Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) == Gdiplus::Ok) {
        ++g_gdiplusUseCount;
        return;
    }
    wchar_t text[96];
    // Writing at most 95 characters leaves the last slot for the terminator, which is set
    // explicitly because _snwprintf leaves none when it truncates.
    _snwprintf(text, 95, L"Fail to initialize GDI+, GetLastError = %lu\n", GetLastError());
    text[95] = L'\0';
    OutputDebugStringW(text);
}

void StopGdiplus()
{
    // Extra stops at zero do nothing, and only the stop that balances the first start shuts the
    // token down.
    if (g_gdiplusUseCount > 0 && --g_gdiplusUseCount == 0 && g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

HRESULT RegisterSkinFactories(soui::SApplication* application)
{
    if (!application)
        return NoApplication();
    application->RegisterSkinClass<soui::SSkinGif>();
    application->RegisterSkinFactory(L"apng", [] { return static_cast<soui::SSkinObjBase*>(new soui::SSkinGif); });
    application->RegisterSkinFactory(L"vscrollbar",
                                     [] { return static_cast<soui::SSkinObjBase*>(new soui::SSkinImgList); });
    Gdiplus::GdiplusStartupInput input;
    // A second registration keeps the existing token instead of starting GDI+ again.
    if (!g_skinGdiplusToken)
        Gdiplus::GdiplusStartup(&g_skinGdiplusToken, &input, nullptr);
    return S_OK;
}

void ShutdownSkins()
{
    if (g_skinGdiplusToken) {
        Gdiplus::GdiplusShutdown(g_skinGdiplusToken);
        g_skinGdiplusToken = 0;
    }
}

HRESULT LoadSystemResources(soui::SApplication* application, const NamedIdTable& namedIds)
{
    if (!application)
        return NoApplication();
    // One PE provider for the program file feeds the kit's system resources, and a second one
    // serves uidef:xml_init.
    application->LoadSystemNamedResource(new soui::SResProviderPE(ProgramModule()));
    application->InitXmlNamedID(namedIds.entries, namedIds.count, TRUE);
    application->AddResProvider(new soui::SResProviderPE(ProgramModule()), L"uidef:xml_init");
    return S_OK;
}

HRESULT LoadAppResources(soui::SApplication* application)
{
    CComBSTR programFolder;
    const HRESULT result = QuarneBase::GetAppDir(&programFolder);
    if (FAILED(result)) {
        OMBI_ASSERT_OUT(kSourceName, L"GetAppDir", L"no program folder");
        return result;
    }
    if (!application)
        return E_FAIL;
    application->AddResProvider(new soui::SResProviderPE(ProgramModule()), L"uidef:xml_init");
    return S_OK;
}

}  // namespace kit_setup
