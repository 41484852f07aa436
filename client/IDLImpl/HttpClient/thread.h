// The library's minimal thread: a body to override, a stop event, and one thread at a time.
#pragma once

#include <windows.h>

class thread {
public:
    thread();
    virtual ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Starts run() on a new thread. Throws std::logic_error while a thread started earlier by
    // this object still runs.
    void start();

protected:
    virtual unsigned run() = 0;

    // Set to ask the body to end; cleared by start().
    HANDLE m_stopEvent;
    HANDLE m_thread = nullptr;
    unsigned m_threadId = 0;

private:
    static unsigned __stdcall ThreadMain(void* self);
};
