// The library's entry points: callers bind by loading it and asking for a class object.
#include <atl/atl.h>

#include "DownloadService.h"
#include "HttpRequestService.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    return CComModule::Instance().DllMain(instance, reason);
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object)
{
    return CComModule::Instance().GetClassObject<Cobrel::CHttpRequestService, Cobrel::CDownloadService>(
        classId, interfaceId, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return CComModule::Instance().DllCanUnloadNow(); }
