// CGeneralBufferWrapper: IGeneralBuffer as a C++ class whose methods throw the failing result.
#pragma once

#include <new>

#include <windows.h>
#include <oleauto.h>

#include "IGeneralBuffer.h"
#include "QuarneBaseApi.h"

namespace QuarneBase {

// Header-only, so its exceptions (of type long, the failing result) stay inside the module that
// uses it. The narrow text of TransToString stays valid until the next TransToString or the
// wrapper's end.
class CGeneralBufferWrapper {
public:
    // With create true a new buffer object is made (failure throws); with false the wrapper is
    // empty and every method throws E_POINTER.
    explicit CGeneralBufferWrapper(bool create = true)
    {
        if (create)
            Check(CreateObjectNative(CLSID_GeneralBuffer, IID_IGeneralBuffer, reinterpret_cast<void**>(&m_buffer)));
    }

    // Wraps an existing buffer, taking a reference of its own.
    explicit CGeneralBufferWrapper(IGeneralBuffer* buffer) : m_buffer(buffer)
    {
        if (m_buffer)
            m_buffer->AddRef();
    }

    ~CGeneralBufferWrapper()
    {
        FreeNarrowText();
        SysFreeString(m_text);
        if (m_buffer)
            m_buffer->Release();
    }

    CGeneralBufferWrapper(const CGeneralBufferWrapper&) = delete;
    CGeneralBufferWrapper& operator=(const CGeneralBufferWrapper&) = delete;

    void Attach(BYTE* data, ULONG length) { Check(Buffer()->Attach(data, length)); }

    BYTE* Detach()
    {
        BYTE* data = nullptr;
        Check(Buffer()->Detach(&data, nullptr));
        return data;
    }

    void CopyFrom(const BYTE* data, ULONG length) { Check(Buffer()->CopyFrom(data, length)); }
    void Append(const BYTE* data, ULONG length) { Check(Buffer()->Append(data, length)); }
    void Clear() { Check(Buffer()->Clear()); }

    BYTE* Resize(ULONG length)
    {
        BYTE* data = nullptr;
        Check(Buffer()->Resize(length, &data));
        return data;
    }

    BYTE* GetBuffer()
    {
        BYTE* data = nullptr;
        Check(Buffer()->GetBuffer(&data));
        return data;
    }

    ULONG GetLength()
    {
        ULONG length = 0;
        Check(Buffer()->GetLength(&length));
        return length;
    }

    bool Compare(const BYTE* data, ULONG length)
    {
        const HRESULT result = Buffer()->Compare(data, length);
        Check(result);
        return result == S_OK;
    }

    // Narrow text in the thread's ANSI code page; null stays null.
    void TransFromString(const char* text)
    {
        IGeneralBuffer* buffer = Buffer();
        BSTR wide = nullptr;
        if (text) {
            const int count = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
            if (count <= 0)
                throw static_cast<long>(E_INVALIDARG);
            wide = SysAllocStringLen(nullptr, static_cast<UINT>(count - 1));
            if (!wide)
                throw static_cast<long>(E_OUTOFMEMORY);
            ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide, count);
        }
        const HRESULT result = buffer->TransFromString(wide);
        SysFreeString(wide);
        Check(result);
    }

    // The buffer's text in the thread's ANSI code page.
    const char* TransToString()
    {
        BSTR text = nullptr;
        Check(Buffer()->TransToString(&text));
        SysFreeString(m_text);
        m_text = text;
        FreeNarrowText();

        const int wideLength = static_cast<int>(SysStringLen(m_text));
        const int count = ::WideCharToMultiByte(CP_THREAD_ACP, 0, m_text, wideLength, nullptr, 0, nullptr, nullptr);
        char* target = m_inlineText;
        if (count + 1 > static_cast<int>(sizeof(m_inlineText))) {
            m_heapText = new (std::nothrow) char[static_cast<size_t>(count) + 1];
            if (!m_heapText)
                throw static_cast<long>(E_OUTOFMEMORY);
            target = m_heapText;
        }
        if (count > 0)
            ::WideCharToMultiByte(CP_THREAD_ACP, 0, m_text, wideLength, target, count, nullptr, nullptr);
        target[count > 0 ? count : 0] = '\0';
        return target;
    }

    IGeneralBuffer* GetInterface() const { return m_buffer; }

private:
    static void Check(HRESULT result)
    {
        if (FAILED(result))
            throw static_cast<long>(result);
    }

    IGeneralBuffer* Buffer() const
    {
        if (!m_buffer)
            throw static_cast<long>(E_POINTER);
        return m_buffer;
    }

    void FreeNarrowText()
    {
        delete[] m_heapText;
        m_heapText = nullptr;
        m_inlineText[0] = '\0';
    }

    IGeneralBuffer* m_buffer = nullptr;
    BSTR m_text = nullptr;
    char m_inlineText[128] = {};
    char* m_heapText = nullptr;
};

}  // namespace QuarneBase
