// What the update and avatar tests share: the run's update authority trusted in the test prefix
// for the program's life, the signed setup programs the fixture made, the UI loop, and the
// program's host windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "HostWindows.h"

namespace soui {
class SHostWnd;
}

// The expected publisher the fixture signs the good setup program as.
extern const char kTestPublisher[];

// A setup program of the fixture's folder (signed.exe, tampered.exe, ...), as a host path.
std::string SetupProgramPath(const char* name);

// Runs the thread's message loop for a while, or until done() holds; false on time-out.
void Pump(DWORD milliseconds);
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Renders a host window into screenshots\<name>.png next to the test program.
void Screenshot(soui::SHostWnd* window, const std::wstring& name);
