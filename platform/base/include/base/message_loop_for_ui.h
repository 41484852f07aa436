// The message loop of a thread that owns windows.
#pragma once

#include "base/message_loop.h"

namespace base {

class MessageLoopForUI : public MessageLoop
{
public:
    explicit MessageLoopForUI(TickClock* clock = nullptr) : MessageLoop(TYPE_UI, clock) {}

    // True when the calling thread runs a UI loop.
    static bool IsCurrent()
    {
        MessageLoop* loop = MessageLoop::current();
        return loop && loop->type() == TYPE_UI;
    }

    using MessageLoop::Run;
    void Run(MessagePumpWin::Dispatcher* dispatcher) { RunWithDispatcher(dispatcher); }
};

}  // namespace base
