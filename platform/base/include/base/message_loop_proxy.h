// A counted handle to a message loop that stays safe to use from any thread after the loop is
// gone: posting then fails and deletes the task.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/lock.h"
#include "base/ref_counted.h"
#include "base/scoped_refptr.h"
#include "base/task.h"

namespace base {

class MessageLoop;

class MessageLoopProxy : public RefCountedThreadSafe<MessageLoopProxy>
{
public:
    // The proxy of the calling thread's loop, or null when the thread has none.
    static scoped_refptr<MessageLoopProxy> current();

    // Take ownership of the task; false (the task deleted) once the loop is gone.
    bool PostTask(Task* task);
    bool PostDelayedTask(Task* task, int64_t delay_ms);

    // True on the loop's own thread while the loop exists.
    bool BelongsToCurrentThread() const;

private:
    friend class MessageLoop;
    friend class RefCountedThreadSafe<MessageLoopProxy>;

    explicit MessageLoopProxy(MessageLoop* loop);
    ~MessageLoopProxy();

    void DetachLoop();

    mutable Lock lock_;
    MessageLoop* target_;
    const DWORD thread_id_;
};

}  // namespace base
