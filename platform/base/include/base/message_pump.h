// The part of a message loop that waits for work: an event for worker loops, the Win32 message
// queue for UI loops.
#pragma once

#include <windows.h>

namespace base {

class MessagePump
{
public:
    // The message loop as seen by its pump; every call comes on the loop's own thread.
    class Delegate
    {
    public:
        // Runs one task that may run now; false when there was none.
        virtual bool DoWork() = 0;
        // Milliseconds until a task may run; INFINITE when nothing is waiting that could run.
        virtual DWORD MillisecondsUntilWork() = 0;
        // True when a quit was asked for and no task that must still run is left.
        virtual bool ShouldQuit() = 0;

    protected:
        ~Delegate() = default;
    };

    virtual ~MessagePump() = default;

    // Runs the delegate's work until it asks to quit.
    virtual void Run(Delegate* delegate) = 0;
    // Wakes the running pump to look for work; callable from any thread.
    virtual void ScheduleWork() = 0;
};

}  // namespace base
