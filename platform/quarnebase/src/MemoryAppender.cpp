/*
 * Keeps a bounded queue of formatted log lines. Write formats each line with the default layout
 * and appends it, dropping the oldest lines once the count exceeds the capacity that Configure
 * sets from buf_size; GetLine reads them back by position.
 */
#include "MemoryAppender.h"

#include "AppenderAttributes.h"
#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

HRESULT MemoryAppender::Configure(LPCWSTR attributes, LPCWSTR)
{
    AppenderAttributes parsed;
    long long capacity = 0;
    // A parse failure or a capacity outside 1 to 1000000 returns E_INVALIDARG before the lock,
    // leaving the current capacity and lines untouched.
    if (!parsed.Parse(attributes) || !parsed.GetNumber(L"buf_size", 1000, &capacity) || capacity < 1 ||
        capacity > 1000000)
        return E_INVALIDARG;
    CriticalSectionLock lock(m_lock);
    m_capacity = static_cast<size_t>(capacity);
    // A smaller capacity drops the oldest lines at once rather than on the next Write.
    while (m_lines.size() > m_capacity)
        m_lines.pop_front();
    return S_OK;
}

HRESULT MemoryAppender::Write(const SYSTEMTIME* time, ULONG threadId, ULONG level, LPCWSTR module, LPCWSTR text)
{
    if (!time)
        return E_POINTER;
    // Formatting happens before the lock, so the critical section covers only the queue change.
    std::wstring line = FormatLogLine(m_layout, *time, threadId, level, module, text);
    CriticalSectionLock lock(m_lock);
    m_lines.push_back(std::move(line));
    while (m_lines.size() > m_capacity)
        m_lines.pop_front();
    return S_OK;
}

HRESULT MemoryAppender::Close() { return S_OK; }

HRESULT MemoryAppender::GetCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    *count = static_cast<ULONG>(m_lines.size());
    return S_OK;
}

HRESULT MemoryAppender::GetLine(ULONG index, BSTR* line)
{
    if (!line)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    // Index 0 is the oldest line still kept.
    if (index >= m_lines.size())
        return kBadIndex;
    return AllocateBstr(m_lines[index], line);
}

HRESULT MemoryAppender::Clear()
{
    CriticalSectionLock lock(m_lock);
    m_lines.clear();
    return S_OK;
}

}  // namespace QuarneBase
