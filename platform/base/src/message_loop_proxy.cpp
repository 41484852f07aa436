#include "base/message_loop_proxy.h"

#include <memory>

#include "base/message_loop.h"

namespace base {

MessageLoopProxy::MessageLoopProxy(MessageLoop* loop)
    : target_(loop), thread_id_(loop->thread_id())
{
}

MessageLoopProxy::~MessageLoopProxy() = default;

scoped_refptr<MessageLoopProxy> MessageLoopProxy::current()
{
    MessageLoop* loop = MessageLoop::current();
    return loop ? loop->message_loop_proxy() : nullptr;
}

bool MessageLoopProxy::PostTask(Task* task)
{
    return PostDelayedTask(task, 0);
}

bool MessageLoopProxy::PostDelayedTask(Task* task, int64_t delay_ms)
{
    std::unique_ptr<Task> owned(task);
    {
        // Held while posting so that the loop cannot be destroyed in between.
        AutoLock hold(lock_);
        if (target_ && target_->Enqueue(owned, delay_ms))
            return true;
    }
    return false;  // the task is deleted on return, outside the lock
}

bool MessageLoopProxy::BelongsToCurrentThread() const
{
    AutoLock hold(lock_);
    return target_ && thread_id_ == GetCurrentThreadId();
}

void MessageLoopProxy::DetachLoop()
{
    AutoLock hold(lock_);
    target_ = nullptr;
}

}  // namespace base
