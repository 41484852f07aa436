// CComBSTR ownership, counted at the allocator: a malloc spy sees every BSTR allocated and freed
// (with the BSTR cache off), so a leak or a double free shows as an unbalanced count.
#include <gtest/gtest.h>

#include <atl/atl.h>

#include <utility>

namespace {

// Counts only non-null blocks: allocations in PostAlloc and frees in PreFree. Live is their
// difference since registration.
class BstrSpy : public IMallocSpy {
public:
    LONG Live() const { return m_allocations - m_frees; }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
            *object = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the spy is a fixture member, so its lifetime is the fixture's and reference
    // counting does not own it.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD_(SIZE_T, PreAlloc)(SIZE_T size) override { return size; }
    STDMETHOD_(void*, PostAlloc)(void* block) override
    {
        if (block)
            InterlockedIncrement(&m_allocations);
        return block;
    }
    STDMETHOD_(void*, PreFree)(void* block, BOOL) override
    {
        if (block)
            InterlockedIncrement(&m_frees);
        return block;
    }
    STDMETHOD_(void, PostFree)(BOOL) override {}
    // Passes the block through without counting, so a reallocation leaves Live unchanged.
    STDMETHOD_(SIZE_T, PreRealloc)(void* block, SIZE_T size, void** newBlock, BOOL) override
    {
        *newBlock = block;
        return size;
    }
    STDMETHOD_(void*, PostRealloc)(void* block, BOOL) override { return block; }
    STDMETHOD_(void*, PreGetSize)(void* block, BOOL) override { return block; }
    STDMETHOD_(SIZE_T, PostGetSize)(SIZE_T size, BOOL) override { return size; }
    STDMETHOD_(void*, PreDidAlloc)(void* block, BOOL) override { return block; }
    STDMETHOD_(int, PostDidAlloc)(void*, BOOL, int allocated) override { return allocated; }
    STDMETHOD_(void, PreHeapMinimize)() override {}
    STDMETHOD_(void, PostHeapMinimize)() override {}

private:
    LONG m_allocations = 0;
    LONG m_frees = 0;
};

class BstrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the BSTR cache on, freed strings could be kept for reuse, and their frees would not
        // reach the spy. SetUp fails if oleaut32 does not export SetOaNoCache.
        typedef void(WINAPI * NoCacheFunction)();
        auto noCache = reinterpret_cast<NoCacheFunction>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SetOaNoCache")));
        ASSERT_NE(nullptr, noCache);
        noCache();
        ASSERT_EQ(S_OK, CoRegisterMallocSpy(&m_spy));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, m_spy.Live()) << "BSTRs leaked (above 0) or freed twice (below 0)";
        CoRevokeMallocSpy();
    }

    BstrSpy m_spy;
};

TEST_F(BstrTest, CopiesAreNewStringsAndEveryOwnerFreesOnce)
{
    {
        CComBSTR a(L"阅卷");
        CComBSTR b(a);
        EXPECT_NE(a.m_str, b.m_str);
        EXPECT_STREQ(L"阅卷", b);
        // a and b are two separate allocations.
        EXPECT_EQ(2, m_spy.Live());

        CComBSTR c(std::move(b));
        EXPECT_FALSE(b.m_str);
        // Self-assignment and assignment from its own raw pointer must neither free nor leak, so
        // the count stays 3: one string each for a, b and c.
        b = c;
        b = b;
        b = static_cast<BSTR>(b);
        c = std::move(c);
        EXPECT_STREQ(L"阅卷", b);
        EXPECT_STREQ(L"阅卷", c);
        EXPECT_EQ(3, m_spy.Live());

        // The replacement frees the old string and allocates a new one, keeping 3. Assigning null
        // then frees a's string, leaving 2.
        a = L"扫描";
        a = static_cast<LPCOLESTR>(nullptr);
        EXPECT_FALSE(a.m_str);
        EXPECT_EQ(2, m_spy.Live());

        BSTR handed = nullptr;
        EXPECT_EQ(S_OK, c.CopyTo(&handed));
        EXPECT_STREQ(L"阅卷", handed);
        // Attaching a's own pointer must not free it. The count is b, c and the handed copy now
        // owned by a.
        a.Attach(handed);
        a.Attach(a.m_str);
        EXPECT_EQ(3, m_spy.Live());
        // Detach gives up ownership without freeing, so this SysFreeString is the only free of
        // that string.
        SysFreeString(a.Detach());
        EXPECT_EQ(2, m_spy.Live());

        // Taking the address for an out parameter frees what was held.
        BSTR* slot = &c;
        // c's string is freed here, 2 to 1, and the new string brings it back to 2. The second
        // Empty finds nothing to free.
        EXPECT_EQ(nullptr, *slot);
        *slot = SysAllocString(L"out");
        EXPECT_EQ(2, m_spy.Live());
        c.Empty();
        c.Empty();
        EXPECT_EQ(1, m_spy.Live());
    }
}

TEST_F(BstrTest, LengthsAppendAndNullText)
{
    const OLECHAR withZero[] = {L'a', L'\0', L'b'};
    // The length is given explicitly, so the embedded zero is part of a 3-character string.
    CComBSTR counted(3, withZero);
    EXPECT_EQ(3u, counted.Length());
    CComBSTR copy(counted);
    EXPECT_EQ(3u, copy.Length()) << "a copy keeps embedded zeros";
    EXPECT_EQ(0, memcmp(withZero, copy.m_str, sizeof(withZero)));

    // An empty text still allocates a non-null BSTR of length 0, unlike the null one below.
    CComBSTR empty(L"");
    EXPECT_TRUE(empty.m_str);
    EXPECT_EQ(0u, empty.Length());

    CComBSTR none(static_cast<LPCOLESTR>(nullptr));
    EXPECT_FALSE(none.m_str);
    EXPECT_TRUE(!none);
    EXPECT_EQ(0u, none.Length());
    EXPECT_EQ(nullptr, none.Copy());
    // Preset to a non-null value, so the test shows that CopyTo writes null for a null string.
    BSTR handed = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, none.CopyTo(&handed));
    EXPECT_EQ(nullptr, handed);
    EXPECT_EQ(E_POINTER, none.CopyTo(nullptr));

    // Appending to a null string allocates. Appending nullptr adds nothing, and Append with 2
    // takes only "目录".
    none += L"扫描";
    none += nullptr;
    none.Append(L"目录xyz", 2);
    EXPECT_STREQ(L"扫描目录", none);
    EXPECT_EQ(4u, none.Length());
    // Appending a string to itself must read its text before reallocating, which doubles it.
    none += none;
    EXPECT_STREQ(L"扫描目录扫描目录", none);
}

}  // namespace
