// Objects made inside the program: creation, destruction, smart pointers, dispatch sinks and
// the list of counted pointers. Every test ends with no object alive and the program's module
// lock count at zero.
#include <gtest/gtest.h>

#include <atl/atl.h>

#include <utility>

namespace {

// References exposes the object's reference count, so tests can check it directly.
struct IProbe : IUnknown {
    STDMETHOD_(LONG, References)() = 0;
};

struct IProbeEvents : IDispatch {
    STDMETHOD(OnEvent)(LONG value) = 0;
};

}  // namespace

__CRT_UUID_DECL(IProbe, 0x6a0f3c1e, 0x2b4d, 0x4e8f, 0x9a, 0x17, 0x3c, 0x5d, 0x7e, 0x9f, 0x01, 0x23)
__CRT_UUID_DECL(IProbeEvents, 0x6a0f3c1f, 0x2b4d, 0x4e8f, 0x9a, 0x17, 0x3c, 0x5d, 0x7e, 0x9f, 0x01, 0x24)

namespace {

// g_liveProbes counts every CProbe and CProbeSink constructed and not yet destroyed.
// g_destructions counts CProbe destructions only.
LONG g_liveProbes = 0;
LONG g_destructions = 0;

class CProbe : public CComObjectRootEx<CComMultiThreadModel>, public IProbe {
public:
    BEGIN_COM_MAP(CProbe)
        COM_INTERFACE_ENTRY(IProbe)
    END_COM_MAP()

    CProbe() { ++g_liveProbes; }
    ~CProbe()
    {
        --g_liveProbes;
        ++g_destructions;
    }

    // Returns whatever a test sets, so a failing construction can be forced.
    HRESULT FinalConstruct() { return s_constructResult; }

    void FinalRelease()
    {
        if (s_onFinalRelease)
            s_onFinalRelease(this);
    }

    // Reads m_refCount as it stands, so a test sees the count without changing it.
    STDMETHOD_(LONG, References)() override { return m_refCount; }

    static HRESULT s_constructResult;
    static void (*s_onFinalRelease)(CProbe*);
};

// SetUp resets both statics before each test, so one test's hook cannot leak into the next.
HRESULT CProbe::s_constructResult = S_OK;
void (*CProbe::s_onFinalRelease)(CProbe*) = nullptr;

class CProbeSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IProbeEvents> {
public:
    BEGIN_COM_MAP(CProbeSink)
        COM_INTERFACE_ENTRY(IProbeEvents)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    CProbeSink() { ++g_liveProbes; }
    ~CProbeSink() { --g_liveProbes; }

    STDMETHOD(OnEvent)(LONG value) override
    {
        m_lastValue = value;
        return S_OK;
    }

    LONG m_lastValue = 0;
};

// A probe object with the caller's first reference.
IProbe* NewProbe()
{
    // CreateInstance leaves the count at 0. This AddRef gives the caller its single reference,
    // which the caller must release.
    CComObject<CProbe>* probe = nullptr;
    EXPECT_EQ(S_OK, CComObject<CProbe>::CreateInstance(&probe));
    probe->AddRef();
    return probe;
}

class ComObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_liveProbes = 0;
        g_destructions = 0;
        CProbe::s_constructResult = S_OK;
        CProbe::s_onFinalRelease = nullptr;
        // A live object holds one module lock, as the next test shows. Zero here means no earlier
        // test left an object alive.
        ASSERT_EQ(0, CComModule::Instance().GetLockCount());
    }
    void TearDown() override
    {
        EXPECT_EQ(0, g_liveProbes);
        EXPECT_EQ(0, CComModule::Instance().GetLockCount());
        CProbe::s_onFinalRelease = nullptr;
    }
};

TEST_F(ComObjectTest, CreatedWithoutReferencesAndDestroyedByTheLastRelease)
{
    CComObject<CProbe>* probe = nullptr;
    ASSERT_EQ(S_OK, CComObject<CProbe>::CreateInstance(&probe));
    EXPECT_EQ(0, probe->References());
    EXPECT_EQ(1, CComModule::Instance().GetLockCount());
    EXPECT_EQ(1u, probe->AddRef());
    EXPECT_EQ(2u, probe->AddRef());
    EXPECT_EQ(1u, probe->Release());
    EXPECT_EQ(1, g_liveProbes);
    EXPECT_EQ(0u, probe->Release());
    EXPECT_EQ(1, g_destructions);

    // A null out pointer is refused with E_POINTER before anything is made.
    EXPECT_EQ(E_POINTER, CComObject<CProbe>::CreateInstance(nullptr));
}

TEST_F(ComObjectTest, FailedFinalConstructDestroysTheObject)
{
    CProbe::s_constructResult = E_OUTOFMEMORY;
    // Preset to non-null to show that a failed CreateInstance writes null and destroys the
    // half-made object.
    CComObject<CProbe>* probe = reinterpret_cast<CComObject<CProbe>*>(1);
    EXPECT_EQ(E_OUTOFMEMORY, CComObject<CProbe>::CreateInstance(&probe));
    EXPECT_EQ(nullptr, probe);
    EXPECT_EQ(1, g_destructions);
}

TEST_F(ComObjectTest, ReferencesTakenInFinalReleaseDoNotDestroyTwice)
{
    // During the final release the count rises from 0 to 2 and falls back to 0. The object must
    // still be destroyed exactly once.
    CProbe::s_onFinalRelease = [](CProbe* probe) {
        IProbe* self = probe;
        self->AddRef();
        CComPtr<IProbe> again;
        self->QueryInterface(__uuidof(IProbe), reinterpret_cast<void**>(&again));
        again.Release();
        self->Release();
    };
    NewProbe()->Release();
    EXPECT_EQ(1, g_destructions);
}

TEST_F(ComObjectTest, ComPtrOwnsExactlyOneReference)
{
    IProbe* raw = NewProbe();
    {
        // raw starts with 1 from NewProbe. a takes it to 2 and the copy b to 3, while moving into
        // c transfers b's reference without a new one.
        CComPtr<IProbe> a(raw);
        EXPECT_EQ(2, raw->References());
        CComPtr<IProbe> b(a);
        EXPECT_EQ(3, raw->References());
        CComPtr<IProbe> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(3, raw->References());
        a = a;
        a = static_cast<IProbe*>(a);
        EXPECT_EQ(3, raw->References());
        // c drops its old reference and takes a's, so the count goes from 3 to 2: raw and c.
        c = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(2, raw->References());

        IProbe* copied = nullptr;
        EXPECT_EQ(S_OK, c.CopyTo(&copied));
        EXPECT_EQ(3, raw->References());
        CComPtr<IProbe> adopted;
        adopted.Attach(copied);
        EXPECT_EQ(3, raw->References());
        // Attach and Detach move ownership without counting. The manual Release returns the count
        // to 2.
        IProbe* detached = adopted.Detach();
        EXPECT_EQ(3, raw->References());
        detached->Release();

        // Taking the address for an out parameter gives up what was held.
        IProbe** slot = &c;
        EXPECT_EQ(nullptr, *slot);
        EXPECT_EQ(1, raw->References());
        *slot = NewProbe();
        EXPECT_EQ(2, g_liveProbes);

        CComPtr<IUnknown> unknown;
        EXPECT_EQ(S_OK, c.QueryInterface(&unknown));
        CComPtr<IProbeEvents> events;
        // CProbe's COM map lists only IProbe, so the query fails and events stays null.
        EXPECT_EQ(E_NOINTERFACE, c.QueryInterface(&events));
        EXPECT_FALSE(events);
        CComPtr<IProbe> empty;
        // Taking &unknown releases the interface obtained above first, so unknown ends null and
        // the empty pointer answers E_POINTER.
        EXPECT_EQ(E_POINTER, empty.QueryInterface(&unknown));
        EXPECT_FALSE(unknown);
    }
    // raw's reference is the last one, so this Release destroys the object and returns 0.
    EXPECT_EQ(0, raw->Release());
}

TEST_F(ComObjectTest, DispatchSinkAnswersNotImplementedButKeepsItsOwnMethods)
{
    CComObject<CProbeSink>* sink = nullptr;
    ASSERT_EQ(S_OK, CComObject<CProbeSink>::CreateInstance(&sink));
    CComPtr<IProbeEvents> events(sink);

    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, events.QueryInterface(&dispatch));
    // IDispatch is the base of IProbeEvents, so the query answers with the same pointer.
    EXPECT_EQ(static_cast<IDispatch*>(events.p), dispatch.p);

    // count and info are preset to non-zero values to show that the stubs clear their out
    // parameters.
    UINT count = 7;
    EXPECT_EQ(E_NOTIMPL, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, dispatch->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"OnEvent")};
    DISPID id = 0;
    EXPECT_EQ(E_NOTIMPL, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    DISPPARAMS none = {};
    EXPECT_EQ(E_NOTIMPL, dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));

    EXPECT_EQ(S_OK, events->OnEvent(42));
    EXPECT_EQ(42, sink->m_lastValue);
}

TEST_F(ComObjectTest, UnknownArrayKeepsOrderAndReferences)
{
    CComPtr<IProbe> a, b;
    a.Attach(NewProbe());
    b.Attach(NewProbe());
    {
        CComUnknownArray list;
        EXPECT_TRUE(list.Add(a));
        EXPECT_TRUE(list.Add(b));
        EXPECT_TRUE(list.Add(a));
        EXPECT_FALSE(list.Add(nullptr));
        ASSERT_EQ(3, list.GetSize());
        // The test's own reference plus two list entries give a count of 3.
        EXPECT_EQ(3, a->References());

        // Removes one matching entry. The later entries shift down, leaving b then a.
        EXPECT_TRUE(list.Remove(a));
        ASSERT_EQ(2, list.GetSize());
        EXPECT_EQ(static_cast<IUnknown*>(b.p), list[0]);
        EXPECT_EQ(static_cast<IUnknown*>(a.p), list[1]);
        EXPECT_EQ(2, a->References());

        CComPtr<IProbe> stranger;
        stranger.Attach(NewProbe());
        EXPECT_FALSE(list.Remove(stranger));
        EXPECT_EQ(2, list.GetSize());
        // An index outside 0..size-1 gives null rather than failing.
        EXPECT_EQ(nullptr, list.GetAt(2));
        EXPECT_EQ(nullptr, list.GetAt(-1));

        // The copy adds its own reference to every entry, so a goes from 2 to 3. It keeps them
        // after the original is emptied.
        CComUnknownArray snapshot(list);
        EXPECT_EQ(3, a->References());
        list.RemoveAll();
        EXPECT_EQ(0, list.GetSize());
        EXPECT_EQ(2, snapshot.GetSize());
        EXPECT_EQ(2, b->References());
    }
    // The snapshot released its entries when it left scope, so only the test's own references
    // remain.
    EXPECT_EQ(1, a->References());
    EXPECT_EQ(1, b->References());
}

// Globals, because a captureless lambda used as a function pointer cannot capture the list.
CComUnknownArray* g_list = nullptr;
IUnknown* g_latecomer = nullptr;

TEST_F(ComObjectTest, UnknownArraySurvivesReleasesThatComeBackToIt)
{
    CComUnknownArray list;
    IProbe* first = NewProbe();
    IProbe* second = NewProbe();
    IProbe* third = NewProbe();
    list.Add(first);
    list.Add(second);
    // The list now holds the only references to first and second. third is still held by the test.
    first->Release();
    second->Release();

    // The last release of the removed entry adds another entry to the same list (and makes it
    // grow): the removal must be complete before that release runs.
    g_list = &list;
    g_latecomer = third;
    // The hook runs on every CProbe's final release. g_latecomer is cleared after the first run,
    // so only one entry is added, and its reference passes to the list.
    CProbe::s_onFinalRelease = [](CProbe*) {
        if (g_latecomer) {
            EXPECT_TRUE(g_list->Add(g_latecomer));
            g_latecomer->Release();
            g_latecomer = nullptr;
        }
    };
    // Dropping first's last reference runs the hook, which adds third to the list during the
    // removal.
    EXPECT_TRUE(list.Remove(first));
    ASSERT_EQ(2, list.GetSize());
    EXPECT_EQ(static_cast<IUnknown*>(second), list[0]);
    EXPECT_EQ(static_cast<IUnknown*>(third), list[1]);
    // RemoveAll releases second and third. With first, that makes three destructions.
    list.RemoveAll();
    EXPECT_EQ(3, g_destructions);
    g_list = nullptr;
}

}  // namespace
