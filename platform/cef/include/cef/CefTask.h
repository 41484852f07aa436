// Work handed to one of the browser library's threads. The UI thread is the program's (see
// CefApp.h); the library has no IO thread of its own, so TID_IO work also runs there.
#pragma once

#include <functional>

#include "cef/CefBase.h"
#include "cef/CefTypes.h"

class CefTask : public virtual CefBaseRefCounted {
public:
    virtual void Execute() = 0;
};

bool CefCurrentlyOn(CefThreadId thread);
// Runs the task from the thread's next CefDoMessageLoopWork; false before CefInitialize.
bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task);

// A task that runs a function.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> work);
