/*
 * Queues shared tasks under a mutex and runs them on the single worker that the constructor
 * starts. start() is called in the constructor body, so the auto-reset new-task event exists
 * before the worker waits on it. AddTask appends a task and signals; run() waits for the stop or
 * new-task event, and RunTasks drains the queue. A task stays at the front of the queue while it
 * runs and is removed only afterwards. The stop event is checked between tasks, so the destructor
 * waits at most for the task that is running.
 */
#include "TaskThreadPool.h"

#include <exception>

#include "XLog.h"

CTaskThreadPool::CTaskThreadPool() : m_newTaskEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    start();
}

CTaskThreadPool::~CTaskThreadPool()
{
    SetEvent(m_stopEvent);
    if (m_thread)
        WaitForSingleObject(m_thread, INFINITE);
    if (m_newTaskEvent)
        CloseHandle(m_newTaskEvent);
}

void CTaskThreadPool::AddTask(std::shared_ptr<CHttpTaskBase> task)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    SetEvent(m_newTaskEvent);
}

unsigned CTaskThreadPool::run()
{
    const HANDLE events[] = {m_stopEvent, m_newTaskEvent};
    for (;;) {
        // When both events are set, the wait reports the lower index, so stop wins over pending
        // tasks.
        const DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (result == WAIT_OBJECT_0)
            return 0;
        if (result == WAIT_OBJECT_0 + 1) {
            if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0)
                return 0;
            RunTasks();
        }
    }
}

void CTaskThreadPool::RunTasks()
{
    for (;;) {
        std::shared_ptr<CHttpTaskBase> task;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_tasks.empty())
                return;
            task = m_tasks.front();
        }
        // Nothing may end the worker: a task that throws has ended, and the next one runs.
        try {
            task->run();
        } catch (const std::exception& error) {
            XLog(64, L"请求任务异常结束：%hs", error.what());
        } catch (...) {
            XLog(64, L"请求任务异常结束");
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_tasks.pop_front();
        }
        if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0)
            return;
    }
}
