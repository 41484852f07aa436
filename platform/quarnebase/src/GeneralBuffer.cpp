/*
 * Holds a byte block from the COM task allocator together with its used length and capacity, each
 * access under m_lock. Reserve grows the block by doubling. Attach and Detach move ownership of a
 * block in and out, and the destructor frees whatever block is held with CoTaskMemFree. CopyFrom
 * and Append accept a source lying inside this buffer. The text methods convert between a BSTR and
 * UTF-8 bytes, reading only up to the first zero byte.
 */
#include "GeneralBuffer.h"

#include <cstring>
#include <string>

#include <objbase.h>

#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

GeneralBuffer::~GeneralBuffer() { CoTaskMemFree(m_data); }

// Never shrinks. Growth starts at 64 and doubles: with capacity 0 and a request for 100, grown
// goes 64, then 128. Past MAXDWORD / 2 it jumps straight to the request to avoid overflow. Callers
// hold m_lock.
HRESULT GeneralBuffer::Reserve(ULONG capacity)
{
    if (capacity <= m_capacity)
        return S_OK;
    ULONG grown = m_capacity < 64 ? 64 : m_capacity;
    while (grown < capacity)
        grown = grown > MAXDWORD / 2 ? capacity : grown * 2;
    BYTE* data = static_cast<BYTE*>(CoTaskMemRealloc(m_data, grown));
    if (!data)
        return E_OUTOFMEMORY;
    m_data = data;
    m_capacity = grown;
    return S_OK;
}

// Takes ownership of a block, which must come from the COM task allocator since it is later freed
// with CoTaskMemFree. Attaching the block already held does not free it. Capacity becomes the
// given length.
HRESULT GeneralBuffer::Attach(BYTE* data, ULONG length)
{
    if (!data && length)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    if (data != m_data)
        CoTaskMemFree(m_data);
    m_data = data;
    m_length = length;
    m_capacity = length;
    return S_OK;
}

// The caller then owns the block and frees it with CoTaskMemFree; the buffer is left empty with
// nothing allocated.
HRESULT GeneralBuffer::Detach(BYTE** data, ULONG* length)
{
    if (!data)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    *data = m_data;
    if (length)
        *length = m_length;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    return S_OK;
}

HRESULT GeneralBuffer::CopyFrom(const BYTE* data, ULONG length)
{
    if (!data && length)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    // The source may lie inside this buffer, so it is moved, not copied.
    if (length > m_capacity) {
        BYTE* fresh = static_cast<BYTE*>(CoTaskMemAlloc(length));
        if (!fresh)
            return E_OUTOFMEMORY;
        std::memcpy(fresh, data, length);
        CoTaskMemFree(m_data);
        m_data = fresh;
        m_capacity = length;
    } else if (length) {
        std::memmove(m_data, data, length);
    }
    m_length = length;
    return S_OK;
}

HRESULT GeneralBuffer::Append(const BYTE* data, ULONG length)
{
    if (!data && length)
        return E_POINTER;
    if (!length)
        return S_OK;
    CriticalSectionLock lock(m_lock);
    // Refuses a total length that would overflow a ULONG.
    if (length > MAXDWORD - m_length)
        return E_OUTOFMEMORY;
    // Appending part of this buffer to itself must survive the block moving.
    const bool inside = m_data && data >= m_data && data < m_data + m_length;
    // The offset is taken before Reserve, because the reallocation may move the block and leave
    // data pointing at freed memory. For example, appending 5 bytes from m_data + 2 reads from the
    // new m_data + 2.
    const size_t offset = inside ? static_cast<size_t>(data - m_data) : 0;
    const HRESULT result = Reserve(m_length + length);
    if (FAILED(result))
        return result;
    std::memmove(m_data + m_length, inside ? m_data + offset : data, length);
    m_length += length;
    return S_OK;
}

// Only the length resets; the block and its capacity stay for reuse.
HRESULT GeneralBuffer::Clear()
{
    CriticalSectionLock lock(m_lock);
    m_length = 0;
    return S_OK;
}

// Growing zero-fills the new bytes, and shrinking only lowers the length. The returned pointer
// stays valid until the next call that may reallocate.
HRESULT GeneralBuffer::Resize(ULONG length, BYTE** data)
{
    CriticalSectionLock lock(m_lock);
    const HRESULT result = Reserve(length);
    if (FAILED(result))
        return result;
    if (length > m_length)
        std::memset(m_data + m_length, 0, length - m_length);
    m_length = length;
    if (data)
        *data = m_data;
    return S_OK;
}

HRESULT GeneralBuffer::GetBuffer(BYTE** data)
{
    if (!data)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    *data = m_data;
    return S_OK;
}

HRESULT GeneralBuffer::GetLength(ULONG* length)
{
    if (!length)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    *length = m_length;
    return S_OK;
}

// S_OK means equal contents and S_FALSE means different. A length mismatch gives S_FALSE without
// comparing, and two empty buffers compare equal.
HRESULT GeneralBuffer::Compare(const BYTE* data, ULONG length)
{
    if (!data && length)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    if (length != m_length)
        return S_FALSE;
    return length == 0 || std::memcmp(m_data, data, length) == 0 ? S_OK : S_FALSE;
}

// SysStringLen gives the full BSTR length, embedded zeros included, and the UTF-8 result replaces
// the contents through CopyFrom.
HRESULT GeneralBuffer::TransFromString(BSTR text)
{
    std::string utf8;
    if (!WideToUtf8(text, SysStringLen(text), utf8))
        return kInvalidText;
    if (utf8.size() > MAXDWORD)
        return E_OUTOFMEMORY;
    return CopyFrom(reinterpret_cast<const BYTE*>(utf8.data()), static_cast<ULONG>(utf8.size()));
}

// Only the bytes before the first zero byte are decoded as UTF-8, so trailing data after a
// terminator is ignored.
HRESULT GeneralBuffer::TransToString(BSTR* text)
{
    if (!text)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    const BYTE* data = nullptr;
    ULONG length = 0;
    TextBytes(&data, &length);
    std::wstring wide;
    if (!NarrowToWide(CP_UTF8, reinterpret_cast<const char*>(data), length, wide))
        return kInvalidText;
    return AllocateBstr(wide, text);
}

// Length runs up to the first zero byte, or is the whole length if there is none. The 4 bytes
// "ab\0c" give 2.
void GeneralBuffer::TextBytes(const BYTE** data, ULONG* length)
{
    CriticalSectionLock lock(m_lock);
    const void* zero = m_length ? std::memchr(m_data, 0, m_length) : nullptr;
    *data = m_data;
    *length = zero ? static_cast<ULONG>(static_cast<const BYTE*>(zero) - m_data) : m_length;
}

}  // namespace QuarneBase
