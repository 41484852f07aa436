#include "base/thread.h"

#include <process.h>

#include "base/message_loop_proxy.h"
#include "scoped_handle.h"

namespace base {
namespace {

typedef HRESULT(WINAPI* SetThreadDescriptionFunction)(HANDLE thread, PCWSTR description);

// Names the calling thread for debuggers, where the system can (Windows 10 and later).
void SetCurrentThreadName(const std::string& name)
{
    static const SetThreadDescriptionFunction set_description = [] {
        FARPROC function = nullptr;
        for (const wchar_t* module_name : {L"kernel32.dll", L"kernelbase.dll"})
        {
            HMODULE module = GetModuleHandleW(module_name);
            if (module && (function = GetProcAddress(module, "SetThreadDescription")))
                break;
        }
        return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(function));
    }();
    if (!set_description || name.empty())
        return;

    const int size = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    if (size <= 0)
        return;
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, &wide[0], size);
    set_description(GetCurrentThread(), wide.c_str());
}

// Waits for the thread to end while letting messages sent to this thread's windows through.
void WaitForThreadEnd(HANDLE thread)
{
    for (;;)
    {
        const DWORD result = MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_SENDMESSAGE, 0);
        if (result == WAIT_OBJECT_0 + 1)
        {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        if (result != WAIT_OBJECT_0)
            WaitForSingleObject(thread, INFINITE);
        return;
    }
}

}  // namespace

struct Thread::StartUp
{
    Thread::Options options;
    const std::string* name;
    ScopedHandle started;
    MessageLoop* loop = nullptr;
};

Thread::Thread(const char* name) : name_(name ? name : "")
{
}

Thread::~Thread()
{
    Stop();
    AutoLock hold(lock_);
    if (thread_)
    {
        // Destroyed by a task on this very thread: the loop is still running below us, so it
        // is left alive rather than deleted under its own feet.
        for (std::unique_ptr<MessageLoop>& loop : loops_)
            loop.release();
        CloseHandle(thread_);
        thread_ = nullptr;
    }
}

bool Thread::Start()
{
    return StartWithOptions(Options());
}

bool Thread::StartWithOptions(const Options& options)
{
    AutoLock hold(lock_);
    if (thread_)
        return false;

    StartUp start_up;
    start_up.options = options;
    start_up.name = &name_;
    start_up.started.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!start_up.started)
        return false;

    unsigned id = 0;
    const unsigned flags = options.stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, static_cast<unsigned>(options.stack_size), &Thread::ThreadMain, &start_up, flags, &id));
    if (!thread)
        return false;
    // The new thread only makes its loop before signalling; it never needs our lock.
    WaitForSingleObject(start_up.started.get(), INFINITE);

    thread_ = thread;
    thread_id_ = id;
    loop_ = start_up.loop;
    loops_.emplace_back(start_up.loop);
    return true;
}

unsigned __stdcall Thread::ThreadMain(void* param)
{
    auto* start_up = static_cast<StartUp*>(param);
    SetCurrentThreadName(*start_up->name);
    MessageLoop* loop = new MessageLoop(start_up->options.message_loop_type, start_up->options.clock);
    start_up->loop = loop;
    SetEvent(start_up->started.get());  // start_up is gone after this

    loop->Run();
    // Pending tasks are deleted here, on the thread that would have run them.
    loop->ShutDown();
    return 0;
}

void Thread::Stop()
{
    HANDLE thread = nullptr;
    MessageLoop* loop = nullptr;
    {
        AutoLock hold(lock_);
        if (!thread_)
            return;
        loop = loop_;
        if (thread_id_ == GetCurrentThreadId())
        {
            loop->RequestQuit(true);
            return;
        }
        thread = thread_;
        thread_ = nullptr;
    }

    loop->RequestQuit(true);
    WaitForThreadEnd(thread);
    CloseHandle(thread);
}

bool Thread::IsRunning() const
{
    AutoLock hold(lock_);
    return thread_ != nullptr;
}

MessageLoop* Thread::message_loop() const
{
    AutoLock hold(lock_);
    return loop_;
}

scoped_refptr<MessageLoopProxy> Thread::message_loop_proxy() const
{
    AutoLock hold(lock_);
    return loop_ ? loop_->message_loop_proxy() : nullptr;
}

DWORD Thread::thread_id() const
{
    AutoLock hold(lock_);
    return thread_id_;
}

}  // namespace base
