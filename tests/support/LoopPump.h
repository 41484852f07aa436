// Runs the current thread's message loop (base::MessageLoop) from a test: the controller's tasks
// and window messages are handled meanwhile.
#pragma once

#include <windows.h>

#include <functional>

// Runs the loop for a while.
void PumpLoop(DWORD milliseconds);
// Runs it in steps of stepMs until done() holds or timeoutMs have passed; whether it held.
bool PumpLoopUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 100);
