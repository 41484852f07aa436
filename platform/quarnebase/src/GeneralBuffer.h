// The library's byte buffer.
#pragma once

#include "ComObject.h"
#include "CriticalSection.h"
#include "QuarneBase/IGeneralBuffer.h"

namespace QuarneBase {

class GeneralBuffer final : public ComObject<IGeneralBuffer> {
public:
    ~GeneralBuffer() override;

    HRESULT STDMETHODCALLTYPE Attach(BYTE* data, ULONG length) override;
    HRESULT STDMETHODCALLTYPE Detach(BYTE** data, ULONG* length) override;
    HRESULT STDMETHODCALLTYPE CopyFrom(const BYTE* data, ULONG length) override;
    HRESULT STDMETHODCALLTYPE Append(const BYTE* data, ULONG length) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE Resize(ULONG length, BYTE** data) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data) override;
    HRESULT STDMETHODCALLTYPE GetLength(ULONG* length) override;
    HRESULT STDMETHODCALLTYPE Compare(const BYTE* data, ULONG length) override;
    HRESULT STDMETHODCALLTYPE TransFromString(BSTR text) override;
    HRESULT STDMETHODCALLTYPE TransToString(BSTR* text) override;

private:
    // The bytes up to the first zero byte (or all of them).
    void TextBytes(const BYTE** data, ULONG* length);

    // Makes room for at least capacity bytes, keeping the contents.
    HRESULT Reserve(ULONG capacity);

    CriticalSection m_lock;
    BYTE* m_data = nullptr;  // CoTaskMemAlloc block
    ULONG m_length = 0;
    ULONG m_capacity = 0;
};

}  // namespace QuarneBase
