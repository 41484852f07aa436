// The single-instance start that both clients share: each creates two auto-reset named events at
// start. The first is held for the run; the second is the program's exit-request event, and its
// prior existence means that another instance runs.
//
// Runs on the UI thread at start, before any window exists.
#pragma once

#include <windows.h>

struct ProgramEvents {
    HANDLE first = nullptr;
    HANDLE exitRequest = nullptr;
    // The exit-request event existed already: another instance runs.
    bool anotherInstanceRuns = false;
};

// 0 with both events made; otherwise the program's exit code after the message box that says so:
// -3 when the first event cannot be made, -2 when the second cannot.
int CreateProgramEvents(const wchar_t* firstEventName, const wchar_t* exitEventName, ProgramEvents* events);
