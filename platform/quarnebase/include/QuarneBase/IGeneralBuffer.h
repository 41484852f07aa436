// A growable byte buffer that crosses module boundaries.
#pragma once

#include <windows.h>
#include <unknwn.h>

// Memory handed in with Attach and out with Detach is a CoTaskMemAlloc block; the side that ends up
// owning it frees it with CoTaskMemFree.
//
// Text: TransFromString stores the text as UTF-8 bytes (no terminator); TransToString reads the
// bytes as UTF-8 up to the first zero byte and fails on bytes that are not UTF-8.
struct IGeneralBuffer : public IUnknown {
    // Takes ownership of data (length bytes); the previous contents are freed.
    virtual HRESULT STDMETHODCALLTYPE Attach(BYTE* data, ULONG length) = 0;
    // Hands the block out and leaves the buffer empty; data is null when the buffer had no block.
    virtual HRESULT STDMETHODCALLTYPE Detach(BYTE** data, ULONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyFrom(const BYTE* data, ULONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE Append(const BYTE* data, ULONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    // Changes the length; new bytes are zero. The data pointer changes with the size.
    virtual HRESULT STDMETHODCALLTYPE Resize(ULONG length, BYTE** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(ULONG* length) = 0;
    // S_OK when the contents equal the given bytes, S_FALSE when they differ.
    virtual HRESULT STDMETHODCALLTYPE Compare(const BYTE* data, ULONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE TransFromString(BSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE TransToString(BSTR* text) = 0;
};

// {4DE9B1C1-9DC7-42A5-A371-E8A0A1A25A54}
inline constexpr IID IID_IGeneralBuffer = {0x4de9b1c1, 0x9dc7, 0x42a5, {0xa3, 0x71, 0xe8, 0xa0, 0xa1, 0xa2, 0x5a, 0x54}};
// {CBFC0C7F-089D-4052-80A2-DA84B2896CE0}
inline constexpr CLSID CLSID_GeneralBuffer = {0xcbfc0c7f, 0x089d, 0x4052, {0x80, 0xa2, 0xda, 0x84, 0xb2, 0x89, 0x6c, 0xe0}};

__CRT_UUID_DECL(IGeneralBuffer, 0x4de9b1c1, 0x9dc7, 0x42a5, 0xa3, 0x71, 0xe8, 0xa0, 0xa1, 0xa2, 0x5a, 0x54)
