/*
 * Wraps one Win32 thread, started with _beginthreadex, that calls this object's virtual run(). The
 * stop event is manual-reset, so once set it stays set until start() clears it for the next
 * thread.
 */
#include "thread.h"

#include <process.h>

#include <stdexcept>

thread::thread() : m_stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

thread::~thread()
{
    if (m_thread)
        CloseHandle(m_thread);
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

void thread::start()
{
    if (m_thread && WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0)
        throw std::logic_error("last thread not stopped, now startanother thread at one thread obj");
    if (m_thread) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    ResetEvent(m_stopEvent);
    const uintptr_t handle = _beginthreadex(nullptr, 0, &thread::ThreadMain, this, 0, &m_threadId);
    if (!handle)
        throw std::runtime_error("thread could not be created");
    m_thread = reinterpret_cast<HANDLE>(handle);
}

unsigned __stdcall thread::ThreadMain(void* self)
{
    static_cast<thread*>(self)->run();
    // run()'s return value is dropped; the thread's exit code is always 0.
    return 0;
}
