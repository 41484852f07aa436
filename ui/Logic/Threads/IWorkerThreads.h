// IWorkerThreads: the program's named worker threads and its UI thread, as the logic posts work to
// them. Work crosses threads one way: a task posted to a named thread. The controller implements
// it over its threads; tests put their own in its place. Any thread.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <base/task.h>

class IWorkerThreads {
public:
    // The worker threads, in the order they are constructed.
    enum WorkerThread {
        kImageImportThread,
        kUploadThread,
        kUploadThread2,
        kUploadThread3,
        kScannerThread,
        kWorkerThreadCount
    };

    virtual ~IWorkerThreads() = default;

    // Each takes the task: false (and the task deleted) when the thread does not run.
    virtual bool PostUITask(base::Task* task) = 0;
    virtual bool PostDelayedUITask(base::Task* task, int64_t delayMs) = 0;
    virtual bool PostWorkerTask(WorkerThread which, base::Task* task, int64_t delayMs) = 0;
    // True on the UI thread; elsewhere logs "<handler>非UI线程更新界面，可能引起崩溃" and reports an
    // assertion.
    virtual bool CheckUIThread(const wchar_t* handlerName) = 0;
    virtual DWORD GetUIThreadId() const = 0;

    bool IsUIThread() const { return GetCurrentThreadId() == GetUIThreadId(); }
};
