#include "base/message_loop.h"

#include <algorithm>

#include "base/message_loop_proxy.h"
#include "message_pump_default.h"

namespace base {
namespace {

// Longer delays are taken as this (about 31 years), so that due times cannot overflow.
const int64_t kMaxDelayMs = 1000000000000LL;

DWORD CurrentLoopSlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

// Earliest due time first; equal times in posting order.
template <class Pending>
bool RunsLater(const Pending& a, const Pending& b)
{
    if (a.run_time != b.run_time)
        return a.run_time > b.run_time;
    return a.sequence > b.sequence;
}

}  // namespace

MessageLoop::MessageLoop(Type type, TickClock* clock)
    : type_(type),
      thread_id_(GetCurrentThreadId()),
      clock_(clock ? clock : TickClock::GetDefault())
{
    if (type_ == TYPE_UI)
        pump_.reset(new MessagePumpWin());
    else
        pump_.reset(new MessagePumpDefault());
    proxy_ = new MessageLoopProxy(this);
    TlsSetValue(CurrentLoopSlot(), this);
}

MessageLoop::~MessageLoop()
{
    ShutDown();
}

MessageLoop* MessageLoop::current()
{
    return static_cast<MessageLoop*>(TlsGetValue(CurrentLoopSlot()));
}

bool MessageLoop::PostTask(Task* task)
{
    return PostDelayedTask(task, 0);
}

bool MessageLoop::PostDelayedTask(Task* task, int64_t delay_ms)
{
    std::unique_ptr<Task> owned(task);
    return Enqueue(owned, delay_ms);  // a refused task is deleted here, outside the lock
}

void MessageLoop::Run()
{
    RunWithDispatcher(nullptr);
}

void MessageLoop::RunWithDispatcher(MessagePumpWin::Dispatcher* dispatcher)
{
    if (GetCurrentThreadId() != thread_id_ || running_ || shut_down_)
        return;

    running_ = true;
    if (type_ == TYPE_UI)
        static_cast<MessagePumpWin*>(pump_.get())->RunWithDispatcher(this, dispatcher);
    else
        pump_->Run(this);
    running_ = false;

    // A plain Quit is used up; the loop may be run again. A closing stop stays in force.
    AutoLock hold(lock_);
    if (accepting_)
        quit_ = QuitRequest();
}

void MessageLoop::Quit()
{
    RequestQuit(false);
}

scoped_refptr<MessageLoopProxy> MessageLoop::message_loop_proxy() const
{
    return proxy_;
}

bool MessageLoop::Enqueue(std::unique_ptr<Task>& task, int64_t delay_ms)
{
    if (!task)
        return false;
    delay_ms = std::min(std::max<int64_t>(delay_ms, 0), kMaxDelayMs);

    AutoLock hold(lock_);
    if (!accepting_)
        return false;
    // The time is read under the lock, so due times follow the posting order.
    const int64_t now = clock_->NowMicroseconds();
    incoming_.push_back(PendingTask{std::move(task), now + delay_ms * 1000, next_sequence_++});
    pump_->ScheduleWork();
    return true;
}

void MessageLoop::RequestQuit(bool close)
{
    AutoLock hold(lock_);
    if (!accepting_)
        return;
    quit_.requested = true;
    quit_.cutoff_time = clock_->NowMicroseconds();
    quit_.sequence_limit = next_sequence_;
    if (close)
        accepting_ = false;
    pump_->ScheduleWork();
}

void MessageLoop::ShutDown()
{
    if (shut_down_)
        return;
    shut_down_ = true;

    std::vector<PendingTask> leftovers;
    {
        AutoLock hold(lock_);
        accepting_ = false;
        leftovers.swap(incoming_);
    }
    proxy_->DetachLoop();
    if (current() == this)
        TlsSetValue(CurrentLoopSlot(), nullptr);
    pump_.reset();

    // Deleting a task releases what it holds, which may post again: such posts are refused.
    work_queue_.clear();
    leftovers.clear();
}

void MessageLoop::ReloadWorkQueue()
{
    {
        AutoLock hold(lock_);
        reload_buffer_.swap(incoming_);
        quit_seen_ = quit_;
    }
    for (PendingTask& pending : reload_buffer_)
    {
        work_queue_.push_back(std::move(pending));
        std::push_heap(work_queue_.begin(), work_queue_.end(), RunsLater<PendingTask>);
    }
    reload_buffer_.clear();
}

bool MessageLoop::TopTaskMayRun()
{
    if (work_queue_.empty())
        return false;
    const PendingTask& top = work_queue_.front();
    if (quit_seen_.requested)
        return top.sequence < quit_seen_.sequence_limit && top.run_time <= quit_seen_.cutoff_time;
    return top.run_time <= clock_->NowMicroseconds();
}

bool MessageLoop::DoWork()
{
    if (task_depth_ > 0)
        return false;  // no task runs inside another (a modal loop opened by a task)
    ReloadWorkQueue();
    if (!TopTaskMayRun())
        return false;

    std::pop_heap(work_queue_.begin(), work_queue_.end(), RunsLater<PendingTask>);
    std::unique_ptr<Task> task = std::move(work_queue_.back().task);
    work_queue_.pop_back();

    ++task_depth_;
    task->Run();
    task.reset();
    --task_depth_;
    return true;
}

DWORD MessageLoop::MillisecondsUntilWork()
{
    if (task_depth_ > 0)
        return INFINITE;
    ReloadWorkQueue();
    if (work_queue_.empty())
        return INFINITE;
    if (quit_seen_.requested)
        return 0;
    const int64_t wait_us = work_queue_.front().run_time - clock_->NowMicroseconds();
    if (wait_us <= 0)
        return 0;
    // Round up: waking early would only mean waiting again.
    const int64_t wait_ms = (wait_us + 999) / 1000;
    return wait_ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(wait_ms);
}

bool MessageLoop::ShouldQuit()
{
    ReloadWorkQueue();
    return quit_seen_.requested && !TopTaskMayRun();
}

}  // namespace base
