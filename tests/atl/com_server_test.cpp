// The in-process server as a caller sees it: loaded by file, bound through DllGetClassObject.
#include <gtest/gtest.h>

#include <atl/atl.h>

#include <string>
#include <thread>
#include <vector>

#include "test_server.h"

namespace {

// Returns the executable's folder with its trailing separator, so the server DLL is loaded from
// beside the test binary. A path of dir\a.exe gives dir\, and a path with no separator gives an
// empty string because npos + 1 wraps to 0.
std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

template <class Function>
Function Export(HMODULE module, const char* name)
{
    // Casting through void* turns the FARPROC into the wanted function type. A missing export
    // comes back null, which SetUp asserts against.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    // The key is opened for reading only to test that it is present, and the handle is closed at
    // once so the check leaves nothing open.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This load reference is the one TearDown's FreeLibrary drops. The error code is streamed
        // so that a failed load shows why it failed.
        m_module = LoadLibraryW((ModuleFolder() + L"AtlTestServer.dll").c_str());
        ASSERT_NE(nullptr, m_module) << GetLastError();
        m_getClassObject = Export<DllGetClassObjectFunction>(m_module, "DllGetClassObject");
        m_canUnloadNow = Export<DllEntryFunction>(m_module, "DllCanUnloadNow");
        m_registerServer = Export<DllEntryFunction>(m_module, "DllRegisterServer");
        m_unregisterServer = Export<DllEntryFunction>(m_module, "DllUnregisterServer");
        m_lockCount = Export<LockCountFunction>(m_module, "TestServerLockCount");
        // All five exports must resolve; an ASSERT in SetUp stops the test body from running.
        ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_registerServer && m_unregisterServer && m_lockCount);
    }

    // Every test leaves nothing alive in the library, which then really unloads.
    void TearDown() override
    {
        // SetUp may have stopped before the library loaded, and then there is nothing to free.
        if (!m_module)
            return;
        // Every CComPtr in a test body is gone by now, so a nonzero lock count means an object or
        // factory was leaked.
        if (m_lockCount) {
            EXPECT_EQ(0, m_lockCount());
            EXPECT_EQ(S_OK, m_canUnloadNow());
        }
        EXPECT_TRUE(FreeLibrary(m_module));
        // A null handle proves the library really left the process, rather than staying loaded
        // through a leaked reference.
        EXPECT_EQ(nullptr, GetModuleHandleW(L"AtlTestServer.dll"));
    }

    CComPtr<IClassFactory> Factory(const CLSID& clsid = CLSID_TestCounter)
    {
        CComPtr<IClassFactory> factory;
        // The out pointer is the CComPtr's own slot, so the returned reference is adopted without
        // an extra AddRef. A failure leaves the pointer empty, and callers assert on that.
        EXPECT_EQ(S_OK, m_getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        return factory;
    }

    CComPtr<ICounter> NewCounter(IClassFactory* factory)
    {
        CComPtr<ICounter> counter;
        // Passing nullptr as the outer object asks for a plain, non-aggregated instance.
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(ICounter), reinterpret_cast<void**>(&counter)));
        return counter;
    }

    HMODULE m_module = nullptr;
    DllGetClassObjectFunction m_getClassObject = nullptr;
    DllEntryFunction m_canUnloadNow = nullptr;
    DllEntryFunction m_registerServer = nullptr;
    DllEntryFunction m_unregisterServer = nullptr;
    LockCountFunction m_lockCount = nullptr;
};

TEST_F(ComServerTest, ObjectAnswersItsInterfaceMapOnly)
{
    CComPtr<ICounter> counter = NewCounter(Factory());
    ASSERT_TRUE(counter);
    LONG total = 0;
    // Add reports the new running total, here 0 + 5.
    EXPECT_EQ(S_OK, counter->Add(5, &total));
    EXPECT_EQ(5, total);

    static const IID kOther = {0x1d2c3b4a, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    const struct {
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&IID_IUnknown, S_OK},           {&__uuidof(ICounter), S_OK},      {&__uuidof(INamed), S_OK},
        {&IID_IDispatch, E_NOINTERFACE}, {&IID_IClassFactory, E_NOINTERFACE}, {&kOther, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // The out pointer starts as a non-null sentinel, so a failing QueryInterface is seen to
        // clear it to null rather than merely leave it alone.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, counter->QueryInterface(*c.iid, &answer));
        if (c.expected == S_OK) {
            ASSERT_NE(nullptr, answer);
            // Each successful answer carries a reference that must be released here, or TearDown's
            // lock check fails.
            static_cast<IUnknown*>(answer)->Release();
        } else {
            EXPECT_EQ(nullptr, answer);
        }
    }
    // A null out pointer is refused rather than written through.
    EXPECT_EQ(E_POINTER, counter->QueryInterface(IID_IUnknown, nullptr));

    // One identity whichever interface is asked; each interface is one pointer.
    CComPtr<INamed> named;
    ASSERT_EQ(S_OK, counter.QueryInterface(&named));
    CComPtr<IUnknown> fromCounter, fromNamed;
    ASSERT_EQ(S_OK, counter.QueryInterface(&fromCounter));
    ASSERT_EQ(S_OK, named.QueryInterface(&fromNamed));
    // IUnknown obtained through either interface must be the same pointer, and the round trip from
    // INamed back to ICounter must return the original ICounter pointer.
    EXPECT_EQ(fromCounter.p, fromNamed.p);
    CComPtr<ICounter> counterAgain;
    ASSERT_EQ(S_OK, named.QueryInterface(&counterAgain));
    EXPECT_EQ(counter.p, counterAgain.p);

    // Text crosses as a BSTR that the caller owns.
    ASSERT_EQ(S_OK, named->SetName(CComBSTR(L"阅卷教师")));
    CComBSTR name;
    ASSERT_EQ(S_OK, named->GetName(&name));
    // GetName hands back a fresh copy that the CComBSTR frees. Comparing the text checks that
    // non-ASCII characters survive the round trip.
    EXPECT_STREQ(L"阅卷教师", name);
}

TEST_F(ComServerTest, ClassObjectIsOneFactoryPerClass)
{
    CComPtr<IClassFactory> first = Factory();
    CComPtr<IClassFactory> second = Factory();
    ASSERT_TRUE(first);
    // Two calls returning the same pointer show that the module keeps one class object per class
    // instead of making one per call.
    EXPECT_EQ(first.p, second.p);
    CComPtr<IClassFactory> broken = Factory(CLSID_TestBroken);
    ASSERT_TRUE(broken);
    EXPECT_NE(first.p, broken.p);

    CComPtr<IUnknown> unknown;
    // A class object may be asked for IUnknown as well as IClassFactory. ICounter belongs to the
    // object, not the factory, so it is refused and the out pointer is cleared.
    EXPECT_EQ(S_OK, m_getClassObject(CLSID_TestCounter, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, m_getClassObject(CLSID_TestCounter, __uuidof(ICounter), &answer));
    EXPECT_EQ(nullptr, answer);
    answer = reinterpret_cast<void*>(1);
    // This class id is not in the server's list, so no factory is found.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, m_getClassObject(CLSID_TestUnknown, IID_IClassFactory, &answer));
    EXPECT_EQ(nullptr, answer);
    EXPECT_EQ(E_POINTER, m_getClassObject(CLSID_TestCounter, IID_IClassFactory, nullptr));
}

TEST_F(ComServerTest, FactoryRefusesOuterObjectsAndUnknownInterfaces)
{
    CComPtr<IClassFactory> factory = Factory();
    CComPtr<ICounter> outer = NewCounter(factory);
    // The snapshot counts the factory and the outer counter, so an object made and leaked by a
    // refused call would raise it.
    const LONG locksBefore = m_lockCount();

    for (const IID* iid : {&__uuidof(ICounter), &IID_IUnknown}) {
        void* answer = reinterpret_cast<void*>(1);
        // Any non-null outer is refused, even when IUnknown is asked, which is the one interface
        // aggregation would accept.
        EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, *iid, &answer));
        EXPECT_EQ(nullptr, answer);
    }
    void* answer = reinterpret_cast<void*>(1);
    // IID_IDispatch is not in the interface map, and whatever was built for the request is gone
    // again, as the lock check below confirms.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IDispatch, &answer));
    EXPECT_EQ(nullptr, answer);
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    EXPECT_EQ(locksBefore, m_lockCount()) << "a refused creation left an object alive";
}

TEST_F(ComServerTest, FailedConstructionLeavesNothingAlive)
{
    CComPtr<IClassFactory> factory = Factory(CLSID_TestBroken);
    void* answer = reinterpret_cast<void*>(1);
    // The error from FinalConstruct reaches the caller unchanged.
    EXPECT_EQ(E_ACCESSDENIED, factory->CreateInstance(nullptr, __uuidof(ICounter), &answer));
    EXPECT_EQ(nullptr, answer);
    // The half-built object kept no lock; the one lock left is the factory this test holds.
    EXPECT_EQ(1, m_lockCount()) << "only the factory reference should remain";
}

TEST_F(ComServerTest, UnloadFollowsObjectsFactoriesAndServerLocks)
{
    // Nothing is held yet, so the library may unload.
    EXPECT_EQ(S_OK, m_canUnloadNow());

    CComPtr<IClassFactory> factory = Factory();
    EXPECT_EQ(1, m_lockCount()) << "a factory held by a caller keeps the library";
    EXPECT_EQ(S_FALSE, m_canUnloadNow());

    // The server lock adds one lock to the factory's: 1 + 1 = 2.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(2, m_lockCount());
    CComPtr<ICounter> first = NewCounter(factory);
    CComPtr<ICounter> second = NewCounter(factory);
    // Each live object adds one lock: 2 + 2 = 4.
    EXPECT_EQ(4, m_lockCount());

    factory.Release();
    // Releasing the caller's factory drops only its own lock, leaving the server lock and two
    // counters: 3.
    EXPECT_EQ(3, m_lockCount());
    first.Release();
    second.Release();
    EXPECT_EQ(1, m_lockCount()) << "the server lock alone keeps the library";
    EXPECT_EQ(S_FALSE, m_canUnloadNow());

    // Taking the factory again brings the count to 2. LockServer(FALSE) undoes the earlier
    // LockServer(TRUE), leaving 1, and releasing the factory reaches 0.
    factory = Factory();
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(1, m_lockCount());
    factory.Release();
    EXPECT_EQ(0, m_lockCount());
    EXPECT_EQ(S_OK, m_canUnloadNow());
}

TEST_F(ComServerTest, RegistrationFailsAndWritesNothing)
{
    wchar_t clsid[64] = {};
    // The return value is the length including the terminator, and it is 0 when the buffer is too
    // small.
    ASSERT_GT(StringFromGUID2(CLSID_TestCounter, clsid, 64), 0);
    const std::wstring keys[] = {std::wstring(L"CLSID\\") + clsid,
                                 std::wstring(L"Software\\Classes\\CLSID\\") + clsid};
    // Both key paths are checked under the merged view and under the per-user and per-machine
    // roots.
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

    for (int round = 0; round < 2; ++round) {
        // Round 0 registers and round 1 unregisters. Both calls must fail, and after each one no
        // CLSID key may exist anywhere.
        EXPECT_TRUE(FAILED(round == 0 ? m_registerServer() : m_unregisterServer()));
        for (HKEY root : roots)
            for (const std::wstring& key : keys)
                EXPECT_FALSE(KeyExists(root, key)) << "round " << round;
    }
}

TEST_F(ComServerTest, ReferenceCountsHoldUnderManyThreads)
{
    CComPtr<IClassFactory> factory = Factory();
    CComPtr<ICounter> shared = NewCounter(factory);
    // 8 threads each add 1 in 4000 rounds, so the shared total must end at 32000.
    const int kThreads = 8;
    const int kRounds = 4000;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Each copy calls AddRef and Release on the shared object from many threads at
                // once, and those counts must stay exact.
                CComPtr<ICounter> copy(shared);
                CComPtr<INamed> named;
                copy.QueryInterface(&named);
                LONG total = 0;
                copy->Add(1, &total);
                // Every eighth round also makes and drops a fresh object, which churns the module
                // lock count at the same time.
                if (i % 8 == 0) {
                    CComPtr<ICounter> own;
                    factory->CreateInstance(nullptr, __uuidof(ICounter), reinterpret_cast<void**>(&own));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    LONG total = 0;
    // Adding 0 reads the total without changing it.
    shared->Add(0, &total);
    EXPECT_EQ(kThreads * kRounds, total);
    // Every per-round copy and object has been released by now, leaving only these two locks.
    EXPECT_EQ(2, m_lockCount()) << "the factory and the shared object";
}

}  // namespace
