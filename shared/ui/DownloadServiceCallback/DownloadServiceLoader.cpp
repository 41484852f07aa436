/*
 * Loads the network library from the program's own folder and asks its class factory directly for
 * a download service, without going through COM registration.
 */
#include "DownloadServiceLoader.h"

#include <windows.h>

#include <string>

#include <atl/atl.h>

IDownloadService* CreateProgramDownloadService()
{
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring library(program, length);
    // Cutting after the last backslash keeps the folder with its separator, so a program at
    // C:\App\x.exe gives C:\App\Cobrel.dll.
    library.erase(library.rfind(L'\\') + 1);
    library += L"Cobrel.dll";
    // LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own dependencies resolve from its folder
    // as well.
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return nullptr;
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    IDownloadService* service = nullptr;
    {
        CComPtr<IClassFactory> factory;
        if (getClassObject &&
            SUCCEEDED(getClassObject(CLSID_DownloadService, IID_IClassFactory, reinterpret_cast<void**>(&factory))) &&
            factory)
            factory->CreateInstance(nullptr, IID_IDownloadService, reinterpret_cast<void**>(&service));
    }
    // The module is freed only when no service came out, because a live service runs code of that
    // module.
    if (!service)
        FreeLibrary(module);
    return service;
}
