// The pump of a worker loop: it sleeps on an event until work is posted or a delay ends.
#pragma once

#include "base/message_pump.h"
#include "scoped_handle.h"

namespace base {

class MessagePumpDefault : public MessagePump
{
public:
    MessagePumpDefault();

    void Run(Delegate* delegate) override;
    void ScheduleWork() override;

private:
    ScopedHandle wake_event_;
};

}  // namespace base
