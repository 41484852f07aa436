/*
 * Runs due tasks back to back and checks for a quit only when none may run. Then it sleeps on an
 * auto-reset event until ScheduleWork sets it or the next delay ends.
 */
#include "message_pump_default.h"

namespace base {

MessagePumpDefault::MessagePumpDefault() : wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

void MessagePumpDefault::Run(Delegate* delegate)
{
    for (;;)
    {
        if (delegate->DoWork())
            continue;
        if (delegate->ShouldQuit())
            break;
        WaitForSingleObject(wake_event_.get(), delegate->MillisecondsUntilWork());
    }
}

void MessagePumpDefault::ScheduleWork()
{
    SetEvent(wake_event_.get());
}

}  // namespace base
