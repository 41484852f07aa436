/*
 * Maps the library's timer ids to windowless Win32 timers, whose callback OnSystemTimer reaches
 * the single instance's Tick. m_timers holds each timer by library id and owns one reference to
 * its sink. m_bySystemId finds that id from the (thread, Win32 id) pair of a tick. Both maps
 * change only under m_lock, and sinks are called and released after the lock is left.
 */
#include "TimerRegistry.h"

namespace QuarneBase {

TimerRegistry& TimerRegistry::Instance()
{
    // Created on first use and never deleted.
    static TimerRegistry* const instance = new TimerRegistry();
    return *instance;
}

ULONG TimerRegistry::NextId()
{
    // Skips 0, ULONG max and ids still in use, wrapping around. For example, from 0xFFFFFFFE it
    // steps past 0xFFFFFFFF and 0 to 1 if that is free.
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_lastId == static_cast<ULONG>(-1) || m_timers.count(m_lastId));
    return m_lastId;
}

HRESULT TimerRegistry::Set(ULONG milliseconds, BOOL repeat, ICallbackTimer* sink, ULONG_PTR userData, ULONG* timerId)
{
    if (!sink)
        return E_INVALIDARG;
    if (!timerId)
        return E_POINTER;
    // A null window with id 0 makes Win32 pick a new id and queue the ticks to the calling thread.
    const UINT_PTR systemId = ::SetTimer(nullptr, 0, milliseconds, &TimerRegistry::OnSystemTimer);
    // GetLastError can be 0 here, so a resource error stands in.
    if (!systemId)
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_NO_SYSTEM_RESOURCES);

    const DWORD threadId = GetCurrentThreadId();
    CriticalSectionLock lock(m_lock);
    // The Win32 id may have been ended lazily and handed out again; the old entry is gone by now.
    const auto stale = m_bySystemId.find(std::make_pair(threadId, systemId));
    if (stale != m_bySystemId.end())
        m_bySystemId.erase(stale);
    const ULONG id = NextId();
    // This is the table's reference, released by Kill or handed to a one-shot tick.
    sink->AddRef();
    m_timers[id] = Timer{sink, userData, repeat != FALSE, threadId, systemId};
    m_bySystemId[std::make_pair(threadId, systemId)] = id;
    *timerId = id;
    return S_OK;
}

HRESULT TimerRegistry::Kill(ULONG timerId)
{
    ICallbackTimer* sink = nullptr;
    {
        CriticalSectionLock lock(m_lock);
        const auto timer = m_timers.find(timerId);
        if (timer == m_timers.end())
            return S_FALSE;
        sink = timer->second.sink;
        // The Win32 timer is ended only on the thread that set it.
        if (timer->second.threadId == GetCurrentThreadId()) {
            ::KillTimer(nullptr, timer->second.systemId);
            m_bySystemId.erase(std::make_pair(timer->second.threadId, timer->second.systemId));
        }
        // Otherwise the (thread, Win32 id) entry stays without a timer, and the next tick ends it.
        m_timers.erase(timer);
    }
    // The release runs after m_lock is left.
    sink->Release();
    return S_OK;
}

void CALLBACK TimerRegistry::OnSystemTimer(HWND, UINT, UINT_PTR systemId, DWORD tickCount)
{
    Instance().Tick(systemId, tickCount);
}

void TimerRegistry::Tick(UINT_PTR systemId, DWORD tickCount)
{
    const DWORD threadId = GetCurrentThreadId();
    ICallbackTimer* sink = nullptr;
    ULONG id = 0;
    ULONG_PTR userData = 0;
    {
        CriticalSectionLock lock(m_lock);
        const auto key = std::make_pair(threadId, systemId);
        const auto entry = m_bySystemId.find(key);
        const auto timer = entry == m_bySystemId.end() ? m_timers.end() : m_timers.find(entry->second);
        // The tick is stale if no entry exists, or if the entry names a timer of another thread or
        // Win32 id. Its Win32 timer ends here, on its own thread.
        if (timer == m_timers.end() || timer->second.threadId != threadId || timer->second.systemId != systemId) {
            ::KillTimer(nullptr, systemId);
            if (entry != m_bySystemId.end())
                m_bySystemId.erase(entry);
            return;
        }
        id = timer->first;
        userData = timer->second.userData;
        sink = timer->second.sink;
        if (timer->second.repeat) {
            // The extra reference keeps the sink alive through OnTimer even if Kill runs
            // meanwhile.
            sink->AddRef();
        } else {
            // A one-shot timer ends before its tick runs; the table's reference passes to this call.
            ::KillTimer(nullptr, systemId);
            m_bySystemId.erase(entry);
            m_timers.erase(timer);
        }
    }
    // The sink is called outside the lock, so it may call Set or Kill.
    sink->OnTimer(id, userData, tickCount);
    sink->Release();
}

}  // namespace QuarneBase
