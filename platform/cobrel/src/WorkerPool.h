// A small set of worker threads that run queued jobs, owned by one service object.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace Cobrel {

class WorkerPool {
public:
    class Job {
    public:
        virtual ~Job() = default;
        // Runs on a worker thread. cancelled turns true when the pool stops; a job that sees it
        // ends early and calls nobody.
        virtual void Run(const std::atomic<bool>& cancelled) = 0;
    };

    explicit WorkerPool(size_t maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job, starting a thread when none is idle and the limit allows. E_OUTOFMEMORY
    // when no thread runs and none can be started; the job is then destroyed unrun.
    HRESULT Post(std::unique_ptr<Job> job);

    // Cancels the running jobs, destroys the queued ones unrun and waits for every thread but the
    // calling one (when it is a worker of this pool, it ends after its job returns).
    void Stop();

private:
    struct State;
    static DWORD WINAPI ThreadMain(void* parameter);
    static void RunJobs(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

}  // namespace Cobrel
