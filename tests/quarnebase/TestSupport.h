// Helpers shared by the QuarneBase tests: counted references, BSTRs, files, and the fixture that
// checks that every test leaves no object of the library alive.
#pragma once

#include <stdarg.h>

#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "QuarneBase/QuarneBase.h"
#include "TestFiles.h"
#include "TestText.h"

template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T** operator&()
    {
        Reset();
        return &m_object;
    }
    void** OutVoid() { return reinterpret_cast<void**>(operator&()); }
    T* operator->() const { return m_object; }
    T* Get() const { return m_object; }
    void Reset()
    {
        if (m_object)
            m_object->Release();
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR* operator&()
    {
        SysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }
    BSTR Get() const { return m_text; }
    std::wstring Text() const { return m_text ? std::wstring(m_text, SysStringLen(m_text)) : std::wstring(); }

private:
    BSTR m_text = nullptr;
};

// A BSTR made from a literal, for the methods that take BSTR arguments.
class BstrArg {
public:
    explicit BstrArg(const std::wstring& text) : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~BstrArg() { SysFreeString(m_text); }
    BstrArg(const BstrArg&) = delete;
    BstrArg& operator=(const BstrArg&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

class QuarneBaseTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        LONG live = -1;
        ASSERT_EQ(S_OK, QuarneBase::GetLiveObjectCount(&live));
        EXPECT_EQ(0, live) << "objects of the library are still alive after the test";
    }
};

template <class T>
void Create(REFCLSID classId, Ref<T>& object)
{
    ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(classId, __uuidof(T), object.OutVoid()));
    ASSERT_NE(nullptr, object.Get());
}

// A new empty folder under the temporary folder, ending in "\".
inline std::wstring MakeTempFolder() { return MakeTempFolder(L"quarnebase_test"); }

// XLog as the programs have it: a printf front to XLogV.
HRESULT Log(ULONG level, const wchar_t* format, ...);
