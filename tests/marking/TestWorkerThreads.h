// The program's five named worker threads and the calling thread as the UI thread, for logic
// tested without the controller: tasks are posted as the controller posts them. Made and used on
// the UI thread, whose message loop must run.
#pragma once

#include <windows.h>

#include <base/message_loop_proxy.h>
#include <base/thread.h>

#include "Threads/IWorkerThreads.h"

class TestWorkerThreads : public IWorkerThreads {
public:
    TestWorkerThreads();
    ~TestWorkerThreads() override;
    TestWorkerThreads(const TestWorkerThreads&) = delete;
    TestWorkerThreads& operator=(const TestWorkerThreads&) = delete;

    bool PostUITask(base::Task* task) override;
    bool PostDelayedUITask(base::Task* task, int64_t delayMs) override;
    bool PostWorkerTask(WorkerThread which, base::Task* task, int64_t delayMs) override;
    bool CheckUIThread(const wchar_t* handlerName) override;
    DWORD GetUIThreadId() const override { return m_uiThreadId; }

    // Runs the UI loop until a mark posted to the thread now has run: what was queued before it
    // is done. False after the time-out.
    bool Drain(WorkerThread which, DWORD timeoutMs);

private:
    base::Thread* m_threads[kWorkerThreadCount] = {};
    DWORD m_uiThreadId;
    base::scoped_refptr<base::MessageLoopProxy> m_uiLoopProxy;
};
