// A small in-process COM server built from the helpers, loaded by the tests as the marking
// client loads the client library.
#include <atl/atl.h>

#include "test_server.h"

namespace {

// The multithreaded model gives each object an atomic reference count and the lock that ObjectLock
// takes.
class CTestCounter : public CComObjectRootEx<CComMultiThreadModel>,
                     public ICounter,
                     public INamed,
                     public CComCoClass<CTestCounter, &CLSID_TestCounter> {
public:
    // Only ICounter and INamed are listed, with IUnknown answered through the map. The tests
    // expect every other interface to be refused.
    BEGIN_COM_MAP(CTestCounter)
        COM_INTERFACE_ENTRY(ICounter)
        COM_INTERFACE_ENTRY(INamed)
    END_COM_MAP()

    STDMETHOD(Add)(LONG amount, LONG* total) override
    {
        if (!total)
            return E_POINTER;
        *total = InterlockedExchangeAdd(&m_total, amount) + amount;
        return S_OK;
    }

    STDMETHOD(SetName)(BSTR name) override
    {
        // The object lock orders writes and reads of the name across threads, because replacing a
        // BSTR is not atomic.
        ObjectLock lock(*this);
        m_name = name;
        return S_OK;
    }

    STDMETHOD(GetName)(BSTR* name) override
    {
        ObjectLock lock(*this);
        // CopyTo gives the caller a new BSTR to free and keeps m_name owned by the object.
        return m_name.CopyTo(name);
    }

private:
    LONG m_total = 0;
    CComBSTR m_name;
};

class CTestBroken : public CComObjectRootEx<CComMultiThreadModel>,
                    public ICounter,
                    public CComCoClass<CTestBroken, &CLSID_TestBroken> {
public:
    // Creation always fails in FinalConstruct, and the factory reports that failure to the caller.
    BEGIN_COM_MAP(CTestBroken)
        COM_INTERFACE_ENTRY(ICounter)
    END_COM_MAP()

    HRESULT FinalConstruct() { return E_ACCESSDENIED; }

    STDMETHOD(Add)(LONG, LONG*) override { return E_UNEXPECTED; }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    return CComModule::Instance().DllMain(instance, reason);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    // Only these two classes are served. The tests expect any other class id to yield
    // CLASS_E_CLASSNOTAVAILABLE.
    return CComModule::Instance().GetClassObject<CTestCounter, CTestBroken>(clsid, iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return CComModule::Instance().DllCanUnloadNow();
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return CComModule::Instance().DllRegisterServer();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return CComModule::Instance().DllUnregisterServer();
}

extern "C" LONG STDAPICALLTYPE TestServerLockCount()
{
    // This export exists so the tests can read the module's lock count directly.
    return CComModule::Instance().GetLockCount();
}
