// Runs a UI thread's messages and the browser library's work until a condition holds, the way
// a program's message loop does.
#pragma once

#include <windows.h>

#include <functional>

// Pumps until done() or timeoutMs passed; the answer of done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);
// Pumps for a while whatever happens.
void PumpFor(DWORD ms);
