#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <memory>

namespace atl {

// Owns one BSTR. A copy is a new BSTR of the same length and characters.
class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(LPCOLESTR text) : m_str(text ? SysAllocString(text) : nullptr) {}
    // The first length characters of text (embedded zeros included).
    CComBSTR(int length, LPCOLESTR text)
        : m_str(text && length >= 0 ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr)
    {
    }
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(LPCOLESTR text)
    {
        if (text != m_str)
            Attach(text ? SysAllocString(text) : nullptr);
        return *this;
    }
    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other))
            Attach(other.Copy());
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other))
            Attach(other.Detach());
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }

    // The slot for an out parameter; a string still held is freed first.
    BSTR* operator&() noexcept
    {
        Empty();
        return &m_str;
    }

    unsigned int Length() const noexcept { return SysStringLen(m_str); }

    // A new BSTR with the same characters, for the caller to free; NULL stays NULL.
    BSTR Copy() const
    {
        if (!m_str)
            return nullptr;
        return SysAllocStringLen(m_str, SysStringLen(m_str));
    }

    HRESULT CopyTo(BSTR* out) const
    {
        if (!out)
            return E_POINTER;
        *out = Copy();
        return (m_str && !*out) ? E_OUTOFMEMORY : S_OK;
    }

    // Takes over a BSTR that the caller owns.
    void Attach(BSTR text) noexcept
    {
        if (text == m_str)
            return;
        SysFreeString(m_str);
        m_str = text;
    }

    // Hands the BSTR over to the caller.
    BSTR Detach() noexcept
    {
        BSTR text = m_str;
        m_str = nullptr;
        return text;
    }

    void Empty() noexcept
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }

    HRESULT Append(LPCOLESTR text) { return text ? Append(text, static_cast<int>(wcslen(text))) : S_OK; }

    HRESULT Append(LPCOLESTR text, int length)
    {
        if (!text || length <= 0)
            return S_OK;
        const UINT oldLength = SysStringLen(m_str);
        BSTR joined = SysAllocStringLen(nullptr, oldLength + static_cast<UINT>(length));
        if (!joined)
            return E_OUTOFMEMORY;
        if (oldLength)
            memcpy(joined, m_str, oldLength * sizeof(OLECHAR));
        memcpy(joined + oldLength, text, static_cast<size_t>(length) * sizeof(OLECHAR));
        joined[oldLength + length] = L'\0';
        Attach(joined);
        return S_OK;
    }

    CComBSTR& operator+=(LPCOLESTR text)
    {
        Append(text);
        return *this;
    }

    BSTR m_str = nullptr;
};

}  // namespace atl
