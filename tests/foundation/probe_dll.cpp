// A minimal in-process server: proves that a DLL built here exports an undecorated
// DllGetClassObject that LoadLibrary/GetProcAddress can find.
#include <windows.h>
#include <objbase.h>

// {5D0C2A7E-6B1F-4C8A-9E57-3F1B2C4D6A80}
static const CLSID kProbeClass = {0x5d0c2a7e, 0x6b1f, 0x4c8a, {0x9e, 0x57, 0x3f, 0x1b, 0x2c, 0x4d, 0x6a, 0x80}};

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return IsEqualCLSID(clsid, kProbeClass) ? E_NOINTERFACE : CLASS_E_CLASSNOTAVAILABLE;
}
