/*
 * Runs the thread's base::MessageLoop for a fixed span by posting a delayed quit task before Run,
 * and builds bounded waits on top of it. PumpLoopUntil pumps the loop in steps, while WaitUntil
 * only sleeps and polls. Both stretch their timeout by TimeScale, which reads the environment on
 * every call.
 */
#include "LoopPump.h"

#include <base/message_loop.h>
#include <base/task.h>

namespace {

void QuitCurrentLoop() { base::MessageLoop::current()->Quit(); }

}  // namespace

void PumpLoop(DWORD milliseconds)
{
    base::MessageLoop* loop = base::MessageLoop::current();
    loop->PostDelayedTask(base::NewRunnableFunction(&QuitCurrentLoop), milliseconds);
    loop->Run();
}

bool PumpLoopUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs)
{
    const DWORD start = GetTickCount();
    const DWORD limit = timeoutMs * static_cast<DWORD>(TimeScale());
    while (!done()) {
        if (GetTickCount() - start > limit)
            return false;
        PumpLoop(stepMs);
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    const DWORD limit = timeoutMs * static_cast<DWORD>(TimeScale());
    while (!done()) {
        if (GetTickCount() - start > limit)
            return false;
        Sleep(20);
    }
    return true;
}

int TimeScale()
{
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"OMBI_TIME_SCALE", text, 16);
    // A missing variable, a value of 16 or more characters, or text that is not a positive number
    // all give 1; for example "4" gives 4 and "0" gives 1.
    const int scale = length > 0 && length < 16 ? _wtoi(text) : 1;
    return scale > 0 ? scale : 1;
}
