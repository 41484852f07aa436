// Every pause of the upload steps and of the packer goes through here, so that a test can run the
// retry schedules without waiting them out.
#pragma once

#include <windows.h>

typedef void (*UploadPauseFunction)(DWORD milliseconds);

// Sleeps for the given time, or calls the function that a test put in place.
void UploadPause(DWORD milliseconds);

// The same pause, ended early when the event is set: true when the whole pause passed, false
// when the event ended it (with a test's function in place: whether the event is still clear).
bool UploadPause(DWORD milliseconds, HANDLE stop);

// Puts a function in place of Sleep (NULL restores Sleep) and returns the one before.
UploadPauseFunction SetUploadPauseFunction(UploadPauseFunction pause);
