// IToastTimer: where the toast's countdown gets its one-second ticks. The program uses the base
// library's timers; a test hands in its own clock and delivers the ticks itself.
#pragma once

#include <windows.h>

#include <QuarneBase/ICallbackTimer.h>

class IToastTimer {
public:
    // A one-shot timer of the given length whose tick calls sink->OnTimer; *timerId names it.
    virtual HRESULT SetTimer(ULONG milliseconds, ICallbackTimer* sink, ULONG* timerId) = 0;
    virtual HRESULT KillTimer(ULONG timerId) = 0;

protected:
    ~IToastTimer() = default;
};

// The base library's timers, on the calling thread's message loop.
IToastTimer* BaseLibraryToastTimer();
