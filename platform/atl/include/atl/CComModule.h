#pragma once

#include <windows.h>
#include <objbase.h>
#include <olectl.h>

// The start of the binary (program or library) that this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace atl {

// The state of one binary as a COM server: its lock count, which every live object and every
// outstanding class-factory lock holds once, and its standard entry points.
//
// Each program and each library has its own instance: nothing of it is exported.
class CComModule {
public:
    static CComModule& Instance() { return s_module; }

    LONG Lock() { return InterlockedIncrement(&m_lockCount); }
    LONG Unlock() { return InterlockedDecrement(&m_lockCount); }
    LONG GetLockCount() { return InterlockedCompareExchange(&m_lockCount, 0, 0); }

    HINSTANCE GetModuleInstance() const { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

    // For the library's DllMain: the library needs no per-thread notifications.
    BOOL DllMain(HINSTANCE instance, DWORD reason)
    {
        if (reason == DLL_PROCESS_ATTACH)
            DisableThreadLibraryCalls(instance);
        return TRUE;
    }

    HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }

    // Callers bind by loading the library and asking it for a class object directly. The
    // library carries no registration script and no type library, so both calls fail and
    // leave the registry as it was.
    HRESULT DllRegisterServer() { return SELFREG_E_CLASS; }
    HRESULT DllUnregisterServer() { return SELFREG_E_CLASS; }

    // The class factory of whichever of Classes (each a CComCoClass) has the class id;
    // CLASS_E_CLASSNOTAVAILABLE for any other id.
    template <class... Classes>
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        HRESULT result = CLASS_E_CLASSNOTAVAILABLE;
        (void)((IsEqualCLSID(clsid, Classes::GetObjectCLSID())
                    ? (result = Classes::GetClassObject(iid, object), true)
                    : false) || ...);
        return result;
    }

private:
    constexpr CComModule() = default;

    LONG m_lockCount = 0;

    // Constant-initialised and trivially destroyed, so objects released during the binary's
    // static destruction still find it intact.
    static CComModule s_module;
};

inline CComModule CComModule::s_module;

}  // namespace atl
