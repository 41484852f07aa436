// The request worker: one thread that runs queued tasks strictly one after another, in the order
// they were queued.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>

#include "HttpTaskBase.h"
#include "thread.h"

class CTaskThreadPool : public thread {
public:
    // Starts the worker.
    CTaskThreadPool();
    // Stops the worker after its current task and waits for it.
    ~CTaskThreadPool() override;

    void AddTask(std::shared_ptr<CHttpTaskBase> task);

protected:
    unsigned run() override;

private:
    void RunTasks();

    std::mutex m_lock;  // held only while a task is queued or taken off, never while one runs
    std::deque<std::shared_ptr<CHttpTaskBase>> m_tasks;
    HANDLE m_newTaskEvent;
};
