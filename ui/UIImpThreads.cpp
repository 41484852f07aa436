// The controller's worker threads, how work is posted to them and to the UI thread, and the check
// that the UI-thread handlers make.
#include "UIImp.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "XLog.h"
#include "AssertOut.h"

// Image import starts first and the scanner before the three upload threads, but StopWorkerThreads
// stops the scanner last, so the two orders are not mirror images.
void CUIImp::StartWorkerThreads()
{
    static const WorkerThread startOrder[] = {kImageImportThread, kScannerThread, kUploadThread, kUploadThread2,
                                              kUploadThread3};
    for (WorkerThread which : startOrder)
        m_threads[which]->Start();
}

void CUIImp::StopWorkerThreads()
{
    static const WorkerThread stopOrder[] = {kImageImportThread, kUploadThread, kUploadThread2, kUploadThread3,
                                             kScannerThread};
    for (WorkerThread which : stopOrder)
        m_threads[which]->Stop();
}

// Owns the task either way: with no UI loop it is deleted here, so a caller must never touch it
// after posting, whatever comes back.
bool CUIImp::PostUITask(base::Task* task)
{
    if (!m_uiLoopProxy) {
        delete task;
        return false;
    }
    return m_uiLoopProxy->PostTask(task);
}

bool CUIImp::PostDelayedUITask(base::Task* task, int64_t delayMs)
{
    if (!m_uiLoopProxy) {
        delete task;
        return false;
    }
    return m_uiLoopProxy->PostDelayedTask(task, delayMs);
}

bool CUIImp::PostWorkerTask(WorkerThread which, base::Task* task, int64_t delayMs)
{
    // A missing thread object or one with no message loop deletes the task, as the UI posts do; a
    // delay of zero or less posts at once.
    base::MessageLoop* loop = m_threads[which] ? m_threads[which]->message_loop() : nullptr;
    if (!loop) {
        delete task;
        return false;
    }
    return delayMs > 0 ? loop->PostDelayedTask(task, delayMs) : loop->PostTask(task);
}

// m_uiThreadId is the thread recorded at set-up; on any other thread this logs and asserts with
// the handler's name and returns false, and callers then return without touching a window.
bool CUIImp::CheckUIThread(const wchar_t* handlerName)
{
    if (GetCurrentThreadId() == m_uiThreadId)
        return true;
    XLog(64, L"%s非UI线程更新界面，可能引起崩溃", handlerName);
    OMBI_ASSERT_OUT(L"UIImp", L"GetCurrentThreadId() == m_uiThreadId", handlerName);
    return false;
}
