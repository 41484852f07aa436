// Runs the current thread's message loop (base::MessageLoop) from a test: the controller's tasks
// and window messages are handled meanwhile.
#pragma once

#include <windows.h>

#include <functional>

// Runs the loop for a while.
void PumpLoop(DWORD milliseconds);
// Runs it in steps of stepMs until done() holds or timeoutMs (times TimeScale()) have passed;
// whether it held.
bool PumpLoopUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 100);

// Polls done() every 20 ms without running a loop until it holds or timeoutMs (times TimeScale())
// have passed; whether it held.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);

// How many times slower than the x86_64 build this tree's programs may run (OMBI_TIME_SCALE: 4
// for a tree that may run through the i386 emulator, else 1). A scenario that holds a step of the
// program to a time (a server answering late, a page written every second) stretches it by this.
int TimeScale();
