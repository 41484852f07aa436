// A thread's queue of tasks and the loop that runs them.
//
// A MessageLoop belongs to the thread that constructs it (MessageLoop::current() on that thread
// returns it) and runs its tasks there when Run is called. Tasks may be posted from any thread;
// each runs once, at or after its due time, in the order of due time and, for equal times, in
// the order of posting. A task that was never run is deleted when the loop goes away. Code that
// must reach a loop from other threads after it may be gone holds its MessageLoopProxy instead.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/lock.h"
#include "base/message_pump.h"
#include "base/message_pump_win.h"
#include "base/scoped_refptr.h"
#include "base/task.h"
#include "base/tick_clock.h"

namespace base {

class MessageLoopProxy;
class Thread;

class MessageLoop : private MessagePump::Delegate
{
public:
    enum Type
    {
        TYPE_DEFAULT,  // tasks only
        TYPE_UI,       // tasks and the Win32 messages of the thread's windows
    };

    // A null clock means the process-wide performance-counter clock.
    explicit MessageLoop(Type type = TYPE_DEFAULT, TickClock* clock = nullptr);
    virtual ~MessageLoop();

    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The loop of the calling thread, or null.
    static MessageLoop* current();

    // Takes ownership of the task. False when the loop no longer accepts tasks; the task has
    // then been deleted.
    bool PostTask(Task* task);
    bool PostDelayedTask(Task* task, int64_t delay_ms);

    // Runs tasks (and, for a UI loop, messages) on the owning thread until Quit, WM_QUIT or the
    // owning Thread's Stop.
    void Run();
    // As Run; a UI loop hands every message to the dispatcher instead of dispatching it itself.
    void RunWithDispatcher(MessagePumpWin::Dispatcher* dispatcher);
    // Makes Run return once the tasks already due have run. Callable from any thread.
    void Quit();

    Type type() const { return type_; }
    DWORD thread_id() const { return thread_id_; }
    scoped_refptr<MessageLoopProxy> message_loop_proxy() const;

private:
    friend class MessageLoopProxy;
    friend class Thread;

    struct PendingTask
    {
        std::unique_ptr<Task> task;
        int64_t run_time;  // microseconds of the loop's clock
        uint64_t sequence;
    };

    struct QuitRequest
    {
        bool requested = false;
        int64_t cutoff_time = 0;         // tasks due later are left
        uint64_t sequence_limit = 0;     // tasks posted after the request are left
    };

    // Queues the task; on failure the task stays with the caller.
    bool Enqueue(std::unique_ptr<Task>& task, int64_t delay_ms);
    // With close, the loop also refuses every later task (the owning Thread is stopping).
    void RequestQuit(bool close);
    // Refuses further tasks, detaches the proxy and deletes every pending task.
    void ShutDown();

    void ReloadWorkQueue();
    bool TopTaskMayRun();

    // MessagePump::Delegate
    bool DoWork() override;
    DWORD MillisecondsUntilWork() override;
    bool ShouldQuit() override;

    const Type type_;
    const DWORD thread_id_;
    TickClock* const clock_;
    std::unique_ptr<MessagePump> pump_;
    scoped_refptr<MessageLoopProxy> proxy_;

    // Shared with posting threads.
    Lock lock_;
    std::vector<PendingTask> incoming_;
    uint64_t next_sequence_ = 0;
    bool accepting_ = true;
    QuitRequest quit_;

    // The owning thread's own.
    std::vector<PendingTask> work_queue_;  // a heap, earliest first
    std::vector<PendingTask> reload_buffer_;
    QuitRequest quit_seen_;
    int task_depth_ = 0;
    bool running_ = false;
    bool shut_down_ = false;
};

}  // namespace base
