// OmbiClient.dll as the marking client binds it: loaded by file name from the program's folder,
// its class factory taken from DllGetClassObject, never through the registry.
#include <gtest/gtest.h>

#include <new>

#include <atl/atl.h>
#include <QuarneBase/GeneralBufferWrapper.h>

#include "IDLImpl/ThinOmbiClientImpl.h"
#include "RecordingSink.h"

namespace {

// Signatures of DllGetClassObject and of the parameterless exports DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* EntryFunction)();
typedef std::vector<std::wstring> Lines;

// Path below HKEY_CLASSES_ROOT; ClassIsRegistered also looks under Software\Classes of the current
// user and of the machine.
const wchar_t kClassKey[] = L"CLSID\\{C6719CB5-9BFC-4D64-8ACB-E82E5F9F3DDF}";

template <class Function>
Function Export(HMODULE module, const char* name)
{
    // GetProcAddress yields a FARPROC, so it goes through void* before becoming the wanted type; a
    // missing export comes back as null.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool ClassIsRegistered()
{
    const struct {
        HKEY root;
        std::wstring path;
    } places[] = {
        {HKEY_CLASSES_ROOT, kClassKey},
        {HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kClassKey},
        {HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kClassKey},
    };
    for (const auto& place : places) {
        HKEY key = nullptr;
        // Any one of the three places that opens counts as registered, and the opened key is
        // closed at once.
        if (RegOpenKeyExW(place.root, place.path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
    }
    return false;
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bare file name: the program's own folder is searched first.
        m_module = LoadLibraryW(L"OmbiClient.dll");
        ASSERT_NE(nullptr, m_module) << GetLastError();
        m_getClassObject = Export<GetClassObjectFunction>(m_module, "DllGetClassObject");
        m_canUnloadNow = Export<EntryFunction>(m_module, "DllCanUnloadNow");
        ASSERT_TRUE(m_getClassObject && m_canUnloadNow);
    }

    void TearDown() override
    {
        // Nothing to check when loading failed, or when a test has freed the module itself and
        // cleared m_module.
        if (!m_module)
            return;
        // Every test must release its objects and factories and drop any server lock, or the
        // library answers S_FALSE here.
        EXPECT_EQ(S_OK, m_canUnloadNow()) << "something of the library is still alive";
        EXPECT_TRUE(FreeLibrary(m_module));
    }

    // Exactly the marking client's steps.
    CComPtr<IThinOmbiClient> Bind()
    {
        CComPtr<IClassFactory> factory;
        // The factory comes straight from the export and the instance is created without an outer
        // object. A failure at either step returns an empty pointer, with the failure recorded by
        // EXPECT.
        EXPECT_EQ(S_OK, m_getClassObject(CLSID_ITOmbiClient, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        CComPtr<IThinOmbiClient> client;
        if (factory) {
            EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IThinOmbiClient, reinterpret_cast<void**>(&client)));
        }
        return client;
    }

    HMODULE m_module = nullptr;
    GetClassObjectFunction m_getClassObject = nullptr;
    EntryFunction m_canUnloadNow = nullptr;
};

TEST_F(BindingTest, CreatesTheObjectAndDeliversEventsToRegisteredSinks)
{
    CComPtr<IThinOmbiClient> client = Bind();
    ASSERT_TRUE(client);
    // A live object keeps the library from unloading.
    EXPECT_EQ(S_FALSE, m_canUnloadNow());

    CComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, client->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    for (const IID* other : {&IID_IThinOmbiClientExt, &IID_IDispatch, &IID_IClassFactory}) {
        // The out pointer starts as 1, so a refusal that left it unset would show.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, client->QueryInterface(*other, &answer));
        EXPECT_EQ(nullptr, answer);
    }

    // The start-up calls that belong to the object itself.
    EXPECT_EQ(S_OK, client->Init());
    EXPECT_EQ(S_OK, client->SetDataPath("C:\\ProgramData"));
    auto journal = std::make_shared<Journal>();
    RecordingSink sink(L"sink", journal);
    ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    // Registering the same sink twice makes it receive each event twice.
    ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    EXPECT_EQ(S_OK, client->InitDataUpload());

    // The local server's way in: the object's request entry, called as a plain member function.
    CHttpRequestProcess* process = static_cast<CThinOmbiClientImpl*>(client.p);
    CComPtr<IDataStruct> answer;
    // The request fires OnHttpRequest at every registration with reserved 0; the answer must still
    // be a record.
    EXPECT_EQ(S_OK, process->Process(CComBSTR(L"Projector"), CComBSTR(L"START"), nullptr, &answer));
    EXPECT_TRUE(answer);
    EXPECT_EQ((Lines{L"sink OnHttpRequest 0 'Projector' 'START'", L"sink OnHttpRequest 0 'Projector' 'START'"}),
              journal->Lines());

    journal->Clear();
    // One removal drops only one of the two registrations, so the next request reaches the sink
    // once.
    EXPECT_EQ(S_OK, client->UnregisterCallback(&sink));
    EXPECT_EQ(S_OK, process->Process(CComBSTR(L"other"), CComBSTR(L"x"), nullptr, nullptr));
    EXPECT_EQ(Lines{L"sink OnHttpRequest 0 'other' 'x'"}, journal->Lines());

    // The marking client's way out.
    EXPECT_EQ(S_OK, client->UninitDataUpload());
    EXPECT_EQ(S_OK, client->UnregisterCallback(&sink));
    // The second removal drops the last registration, so the object holds no reference to the
    // sink.
    EXPECT_EQ(0, sink.OutsideReferences());
    EXPECT_EQ(S_OK, client->Uninit());
    // Both references must go before the library may report it can unload.
    unknown.Release();
    client.Release();
    EXPECT_EQ(S_OK, m_canUnloadNow());
}

TEST_F(BindingTest, OnlyItsOwnClassIsAvailable)
{
    // An arbitrary class id: it and CLSID_NULL are both refused with a cleared out pointer.
    const CLSID other = {0x0c4b3f2e, 0x1a2b, 0x4c3d, {0x8e, 0x9f, 0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}};
    for (const CLSID* clsid : {&other, &CLSID_NULL}) {
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, m_getClassObject(*clsid, IID_IClassFactory, &answer));
        EXPECT_EQ(nullptr, answer);
    }
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, m_getClassObject(CLSID_ITOmbiClient, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    CComPtr<IClassFactory> again;
    ASSERT_EQ(S_OK, m_getClassObject(CLSID_ITOmbiClient, IID_IClassFactory, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(factory.p, again.p) << "the factory is made once";

    CComPtr<IThinOmbiClient> outer = Bind();
    void* answer = reinterpret_cast<void*>(1);
    // Passing any outer object asks for aggregation, which the factory refuses; outer itself is
    // released when the test ends, before TearDown checks unloading.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IThinOmbiClient, &answer));
    EXPECT_EQ(nullptr, answer);
}

TEST_F(BindingTest, UnloadFollowsObjectsAndFactoryLocks)
{
    // A freshly loaded library holds nothing.
    EXPECT_EQ(S_OK, m_canUnloadNow());
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, m_getClassObject(CLSID_ITOmbiClient, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, m_canUnloadNow()) << "a factory held by the caller";

    // The server lock keeps the library loaded after both the factory and the object are gone.
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    CComPtr<IThinOmbiClient> client;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IThinOmbiClient, reinterpret_cast<void**>(&client)));
    factory.Release();
    EXPECT_EQ(S_FALSE, m_canUnloadNow()) << "an object and a server lock";
    client.Release();
    EXPECT_EQ(S_FALSE, m_canUnloadNow()) << "a server lock";

    // A factory is fetched again only to undo the lock; afterwards the library can unload.
    ASSERT_EQ(S_OK, m_getClassObject(CLSID_ITOmbiClient, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Release();
    EXPECT_EQ(S_OK, m_canUnloadNow());

    // Channels hold the object after the caller's last reference, until UninitDataUpload.
    client = Bind();
    ASSERT_EQ(S_OK, client->InitDataUpload());
    // raw holds no reference of its own. It stays valid after client's release only because the
    // upload channels hold the object, and UninitDataUpload lets the last of them go.
    IThinOmbiClient* raw = client;
    client.Release();
    EXPECT_EQ(S_FALSE, m_canUnloadNow());
    EXPECT_EQ(S_OK, raw->UninitDataUpload());
    EXPECT_EQ(S_OK, m_canUnloadNow());
}

TEST_F(BindingTest, RegistrationFailsAndWritesNothing)
{
    auto registerServer = Export<EntryFunction>(m_module, "DllRegisterServer");
    auto unregisterServer = Export<EntryFunction>(m_module, "DllUnregisterServer");
    ASSERT_TRUE(registerServer && unregisterServer);
    // The class must not already be registered on this machine, or the checks after each call
    // would prove nothing.
    ASSERT_FALSE(ClassIsRegistered());
    EXPECT_TRUE(FAILED(registerServer()));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_TRUE(FAILED(unregisterServer()));
    EXPECT_FALSE(ClassIsRegistered());
}

TEST_F(BindingTest, UnloadReleasesSinksStillRegistered)
{
    auto journal = std::make_shared<Journal>();
    // The sink is declared outside the client's scope, so it outlives both the object and the
    // library.
    RecordingSink sink(L"sink", journal);
    {
        CComPtr<IThinOmbiClient> client = Bind();
        ASSERT_TRUE(client);
        ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    }
    // After the client's last reference went, the registration still holds one reference to the
    // sink.
    EXPECT_EQ(1, sink.OutsideReferences());
    // Freeing the library releases the sinks still registered; clearing m_module makes TearDown
    // skip its checks.
    ASSERT_TRUE(FreeLibrary(m_module));
    m_module = nullptr;
    EXPECT_EQ(0, sink.OutsideReferences());
}

// The buffer wrapper's methods by ordinal, as the table of exports orders them.
#if defined(__i386__)
#define MEMBER_CALL __attribute__((thiscall))
#else
#define MEMBER_CALL
#endif

TEST_F(BindingTest, BufferWrapperMethodsByOrdinal)
{
    for (int ordinal = 1; ordinal <= 12; ++ordinal)
        EXPECT_NE(nullptr, GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal))) << "ordinal " << ordinal;

    // The member functions are called through plain pointers with the object as first argument. On
    // 32-bit x86 that argument goes in ECX, hence MEMBER_CALL.
    auto at = [this](int ordinal) { return reinterpret_cast<void*>(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal))); };
    typedef void(MEMBER_CALL * Construct)(void*);
    typedef void(MEMBER_CALL * Bytes)(void*, const BYTE*, ULONG);
    typedef ULONG(MEMBER_CALL * Length)(void*);
    typedef bool(MEMBER_CALL * Compare)(void*, const BYTE*, ULONG);
    typedef void(MEMBER_CALL * FromText)(void*, const char*);
    typedef const char*(MEMBER_CALL * ToText)(void*);
    typedef void(MEMBER_CALL * Clear)(void*);

    // Raw storage with the class's size and alignment; ordinal 1 constructs the object in place.
    alignas(QuarneBase::CGeneralBufferWrapper) unsigned char storage[sizeof(QuarneBase::CGeneralBufferWrapper)];
    reinterpret_cast<Construct>(at(1))(storage);
    const BYTE bytes[] = {'o', 'm', 'b', 'i'};
    // Two bytes copied, then two appended, give the four bytes 'ombi', so the length is 4 and the
    // text is "ombi".
    reinterpret_cast<Bytes>(at(4))(storage, bytes, 2);  // CopyFrom
    reinterpret_cast<Bytes>(at(5))(storage, bytes + 2, 2);  // Append
    EXPECT_EQ(4u, reinterpret_cast<Length>(at(9))(storage));
    EXPECT_TRUE(reinterpret_cast<Compare>(at(10))(storage, bytes, 4));
    EXPECT_STREQ("ombi", reinterpret_cast<ToText>(at(12))(storage));
    // Setting text replaces the earlier content rather than appending to it.
    reinterpret_cast<FromText>(at(11))(storage, "marking");
    EXPECT_STREQ("marking", reinterpret_cast<ToText>(at(12))(storage));
    reinterpret_cast<Clear>(at(6))(storage);
    EXPECT_EQ(0u, reinterpret_cast<Length>(at(9))(storage));
    // Constructed in place, so the destructor is called directly, with no delete.
    reinterpret_cast<QuarneBase::CGeneralBufferWrapper*>(storage)->~CGeneralBufferWrapper();
}

}  // namespace
