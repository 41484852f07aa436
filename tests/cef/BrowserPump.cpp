/*
 * Alternates between dispatching every queued Win32 message and calling CefDoMessageLoopWork until
 * done() holds or the deadline passes. PumpFor uses the same loop with a condition that never
 * holds, so it always runs for the full time.
 */
#include "BrowserPump.h"

#include "cef/CefApp.h"

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        CefDoMessageLoopWork();
        // done() is checked after each full pass, so a condition that is already true still costs
        // one pass of messages and library work.
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        // The library posts a message when work arrives; the time-out only bounds the test.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now < 200 ? end - now : 200),
                                  QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}
