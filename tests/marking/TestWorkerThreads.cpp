/*
 * Starts five named base::Thread workers in the constructor and stops them in reverse order in the
 * destructor. The constructing thread's message loop proxy serves as the UI thread. Every post
 * takes ownership of its task and deletes it when there is no loop to run it. Drain posts a marker
 * task and pumps the UI loop until the marker has run.
 */
#include "TestWorkerThreads.h"

#include <gtest/gtest.h>

#include <base/task.h>

#include "LoopPump.h"

namespace {

void MarkDone(volatile LONG* done) { InterlockedExchange(done, 1); }

}  // namespace

TestWorkerThreads::TestWorkerThreads()
    : m_uiThreadId(GetCurrentThreadId()), m_uiLoopProxy(base::MessageLoopProxy::current())
{
    // The index i is the WorkerThread value that PostWorkerTask uses to pick m_threads[which], so
    // these names follow that order.
    static const char* const names[kWorkerThreadCount] = {"ImageImportThread", "UploadThread", "UploadThread2",
                                                          "UploadThread3", "ScannerThread"};
    for (int i = 0; i < kWorkerThreadCount; ++i) {
        m_threads[i] = new base::Thread(names[i]);
        m_threads[i]->Start();
    }
}

TestWorkerThreads::~TestWorkerThreads()
{
    for (int i = kWorkerThreadCount - 1; i >= 0; --i) {
        m_threads[i]->Stop();
        delete m_threads[i];
    }
}

bool TestWorkerThreads::PostUITask(base::Task* task)
{
    if (!m_uiLoopProxy) {
        delete task;
        return false;
    }
    return m_uiLoopProxy->PostTask(task);
}

bool TestWorkerThreads::PostDelayedUITask(base::Task* task, int64_t delayMs)
{
    if (!m_uiLoopProxy) {
        delete task;
        return false;
    }
    return m_uiLoopProxy->PostDelayedTask(task, delayMs);
}

bool TestWorkerThreads::PostWorkerTask(WorkerThread which, base::Task* task, int64_t delayMs)
{
    base::MessageLoop* loop = m_threads[which]->message_loop();
    if (!loop) {
        delete task;
        return false;
    }
    // A delay of zero or less posts the task at once.
    return delayMs > 0 ? loop->PostDelayedTask(task, delayMs) : loop->PostTask(task);
}

bool TestWorkerThreads::CheckUIThread(const wchar_t* handlerName)
{
    if (IsUIThread())
        return true;
    ADD_FAILURE() << "a UI-thread step ran on another thread: " << handlerName;
    return false;
}

bool TestWorkerThreads::Drain(WorkerThread which, DWORD timeoutMs)
{
    // Static, so the flag still exists when a marker task left queued by a timed-out Drain runs
    // later.
    static volatile LONG done;
    InterlockedExchange(&done, 0);
    if (!PostWorkerTask(which, base::NewRunnableFunction(&MarkDone, &done), 0))
        return false;
    // The UI loop is pumped in 20 ms steps while the flag is polled; the compare-exchange of 0
    // with 0 reads it atomically.
    return PumpLoopUntil([] { return InterlockedCompareExchange(&done, 0, 0) != 0; }, timeoutMs, 20);
}
