/*
 * Runs queued jobs on threads that share one State with the pool through a shared_ptr, so the
 * state outlives the pool while a thread is still finishing. Post queues under the lock and starts
 * a thread outside it when queued jobs outnumber idle threads and the limit allows. Workers sleep
 * on the condition variable and take jobs in order. Stop sets stopping and cancelled, takes the
 * queue and the thread list, wakes every waiter, destroys the unrun jobs and waits for the
 * threads. Each thread holds a reference to this library until it exits.
 */
#include "WorkerPool.h"

#include <objbase.h>

#include <new>
#include <utility>

namespace Cobrel {

namespace {

class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~ScopedLock() { LeaveCriticalSection(&m_section); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

struct Worker {
    HANDLE thread;
    DWORD id;
};

}  // namespace

struct WorkerPool::State {
    explicit State(size_t limit) : maxThreads(limit)
    {
        workers.reserve(limit);  // so that adding a started thread cannot fail
        InitializeCriticalSection(&lock);
        InitializeConditionVariable(&wake);
    }
    ~State() { DeleteCriticalSection(&lock); }

    CRITICAL_SECTION lock;
    CONDITION_VARIABLE wake;
    std::deque<std::unique_ptr<Job>> queue;
    std::vector<Worker> workers;
    // Threads waiting inside RunJobs; Post compares it with the queue length.
    size_t idle = 0;
    const size_t maxThreads;
    bool stopping = false;
    // Atomic because jobs read it while running, without the lock.
    std::atomic<bool> cancelled{false};
};

namespace {

// What a new thread takes along: its share of the pool's state and a reference to this library,
// which it gives up as its very last step, so the code it runs stays mapped to the end.
struct ThreadStart {
    std::shared_ptr<void> state;
    HMODULE module;
};

}  // namespace

// A limit of 0 becomes 1, so the pool can always start a thread.
WorkerPool::WorkerPool(size_t maxThreads) : m_state(std::make_shared<State>(maxThreads ? maxThreads : 1)) {}

WorkerPool::~WorkerPool() { Stop(); }

HRESULT WorkerPool::Post(std::unique_ptr<Job> job)
{
    State& state = *m_state;
    bool startThread = false;
    try {
        ScopedLock hold(state.lock);
        if (state.stopping)
            return E_UNEXPECTED;
        state.queue.push_back(std::move(job));
        // E.g. one idle thread and two queued jobs starts a thread when under the limit; otherwise
        // one sleeper is woken for the new job.
        startThread = state.idle < state.queue.size() && state.workers.size() < state.maxThreads;
        if (!startThread) {
            WakeConditionVariable(&state.wake);
            return S_OK;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    HMODULE module = nullptr;
    ThreadStart* start = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    // This call adds a reference to the library holding ThreadMain; the thread gives it back when
    // it exits, and the failure path below gives it back here.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&WorkerPool::ThreadMain), &module)) {
        start = new (std::nothrow) ThreadStart{m_state, module};
        if (start)
            thread = CreateThread(nullptr, 0, &WorkerPool::ThreadMain, start, CREATE_SUSPENDED, &threadId);
    }
    // The thread was created suspended and is only resumed once it is recorded in workers, under
    // the lock.
    ScopedLock hold(state.lock);
    if (thread) {
        state.workers.push_back(Worker{thread, threadId});
        ResumeThread(thread);
        return S_OK;
    }
    delete start;
    if (module)
        FreeLibrary(module);
    // With other threads running, the job stays queued for them.
    if (!state.workers.empty()) {
        WakeConditionVariable(&state.wake);
        return S_OK;
    }
    // No thread exists to run anything, so the queued jobs are destroyed here.
    state.queue.clear();
    return E_OUTOFMEMORY;
}

void WorkerPool::Stop()
{
    State& state = *m_state;
    std::deque<std::unique_ptr<Job>> unrun;
    std::vector<Worker> workers;
    {
        ScopedLock hold(state.lock);
        state.stopping = true;
        state.cancelled = true;
        unrun.swap(state.queue);
        workers.swap(state.workers);
        WakeAllConditionVariable(&state.wake);
    }
    // Destroyed outside the lock, so the jobs' destructors run without holding it.
    unrun.clear();
    const DWORD self = GetCurrentThreadId();
    for (const Worker& worker : workers) {
        // A worker that calls Stop would wait on itself forever; its handle is closed and the
        // thread ends once its job returns.
        if (worker.id != self)
            WaitForSingleObject(worker.thread, INFINITE);
        CloseHandle(worker.thread);
    }
}

DWORD WINAPI WorkerPool::ThreadMain(void* parameter)
{
    HMODULE module = nullptr;
    {
        // Takes ownership of the start block, keeps its state and module, and frees it before any
        // job runs.
        std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
        module = start->module;
        const std::shared_ptr<State> state = std::static_pointer_cast<State>(start->state);
        start.reset();
        // Jobs make COM calls from this thread; uninitialize only if this initialization
        // succeeded.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RunJobs(state);
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    // Frees the library and exits in one call, so this code is not unmapped while it still runs.
    FreeLibraryAndExitThread(module, 0);
}

void WorkerPool::RunJobs(const std::shared_ptr<State>& statePointer)
{
    State& state = *statePointer;
    for (;;) {
        std::unique_ptr<Job> job;
        {
            ScopedLock hold(state.lock);
            ++state.idle;
            while (!state.stopping && state.queue.empty())
                SleepConditionVariableCS(&state.wake, &state.lock, INFINITE);
            --state.idle;
            // Once stopping, no more jobs run even if any are queued.
            if (state.stopping)
                return;
            job = std::move(state.queue.front());
            state.queue.pop_front();
        }
        // Runs outside the lock so Post and the other workers are not held up.
        job->Run(state.cancelled);
    }
}

}  // namespace Cobrel
