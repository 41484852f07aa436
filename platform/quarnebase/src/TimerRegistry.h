// The library's timers: Win32 thread timers whose ticks reach an ICallbackTimer sink.
#pragma once

#include <map>
#include <utility>

#include <windows.h>

#include "CriticalSection.h"
#include "QuarneBase/ICallbackTimer.h"

namespace QuarneBase {

// A timer belongs to the thread that set it: its Win32 timer lives in that thread's message queue,
// so ticks are dispatched there. KillTimer may come from any thread; a Win32 timer that another
// thread can no longer reach is ended by its own thread at its next tick.
class TimerRegistry {
public:
    static TimerRegistry& Instance();

    HRESULT Set(ULONG milliseconds, BOOL repeat, ICallbackTimer* sink, ULONG_PTR userData, ULONG* timerId);
    HRESULT Kill(ULONG timerId);

private:
    struct Timer {
        ICallbackTimer* sink;
        ULONG_PTR userData;
        bool repeat;
        DWORD threadId;
        UINT_PTR systemId;
    };

    TimerRegistry() = default;
    static void CALLBACK OnSystemTimer(HWND window, UINT message, UINT_PTR systemId, DWORD tickCount);
    void Tick(UINT_PTR systemId, DWORD tickCount);
    ULONG NextId();

    CriticalSection m_lock;
    ULONG m_lastId = 0;
    std::map<ULONG, Timer> m_timers;
    std::map<std::pair<DWORD, UINT_PTR>, ULONG> m_bySystemId;  // (thread, Win32 id) -> timer id
};

}  // namespace QuarneBase
