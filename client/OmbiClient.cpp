// The library's COM entry points. Callers load the file and call DllGetClassObject directly;
// nothing is registered in the system.
#include <atl/atl.h>

#include "IDLImpl/ComBoundary.h"
#include "IDLImpl/ThinOmbiClientImpl.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // On process attach this turns off per-thread notifications, and it always returns TRUE.
    return CComModule::Instance().DllMain(instance, reason);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return ComBoundary(L"DllGetClassObject", E_UNEXPECTED, [&] {
        // Only CThinOmbiClientImpl is listed, so any other class id gives
        // CLASS_E_CLASSNOTAVAILABLE with *object set to NULL.
        return CComModule::Instance().GetClassObject<CThinOmbiClientImpl>(clsid, iid, object);
    });
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // S_OK only when the module lock count is zero; every live object and every outstanding
    // LockServer(TRUE) holds one count.
    return ComBoundary(L"DllCanUnloadNow", S_FALSE, [] { return CComModule::Instance().DllCanUnloadNow(); });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    // Always SELFREG_E_CLASS, leaving the registry untouched, as DllUnregisterServer does too.
    return ComBoundary(L"DllRegisterServer", E_UNEXPECTED, [] { return CComModule::Instance().DllRegisterServer(); });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return ComBoundary(L"DllUnregisterServer", E_UNEXPECTED,
                       [] { return CComModule::Instance().DllUnregisterServer(); });
}
