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
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        PumpLoop(stepMs);
    }
    return true;
}
