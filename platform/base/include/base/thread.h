// A named thread that runs its own message loop.
//
// Constructed stopped. Start makes the thread and its loop; message_loop() is valid from then
// until the Thread object is destroyed, also after Stop, when posting to it deletes the task.
// Stop lets the loop run the tasks that are due at that moment, drops (deletes) the rest and
// the ones posted later, and waits for the thread to end. Stop may be called any number of
// times, also when the thread never started; the destructor stops the thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/message_loop.h"
#include "base/scoped_refptr.h"

namespace base {

class MessageLoopProxy;

class Thread
{
public:
    struct Options
    {
        Options() = default;
        Options(MessageLoop::Type type, size_t size) : message_loop_type(type), stack_size(size) {}

        MessageLoop::Type message_loop_type = MessageLoop::TYPE_DEFAULT;
        size_t stack_size = 0;      // 0: the executable's default
        TickClock* clock = nullptr;  // null: the default clock
    };

    // The name is shown by debuggers for the thread.
    explicit Thread(const char* name);
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread runs already or cannot be made.
    bool Start();
    bool StartWithOptions(const Options& options);

    // On the thread itself, only asks the loop to end; the wait happens at a later Stop from
    // another thread or in the destructor. While waiting, messages sent to the calling thread's
    // windows from other threads are still delivered, so a task that sends a window message to
    // the stopping thread cannot hold the stop forever.
    void Stop();

    bool IsRunning() const;
    MessageLoop* message_loop() const;
    // Null before the first Start.
    scoped_refptr<MessageLoopProxy> message_loop_proxy() const;
    const std::string& thread_name() const { return name_; }
    DWORD thread_id() const;

private:
    struct StartUp;

    static unsigned __stdcall ThreadMain(void* param);

    const std::string name_;
    mutable Lock lock_;
    HANDLE thread_ = nullptr;
    DWORD thread_id_ = 0;
    MessageLoop* loop_ = nullptr;
    // Every loop this object made, kept until destruction so that pointers handed out by
    // message_loop() stay valid after Stop.
    std::vector<std::unique_ptr<MessageLoop>> loops_;
};

}  // namespace base
