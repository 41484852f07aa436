// Every pause of the upload steps and of the packer goes through here, so that a test can run the
// retry schedules without waiting them out.
#pragma once

#include <windows.h>

typedef void (*UploadPauseFunction)(DWORD milliseconds);

// Sleeps for the given time, or calls the function that a test put in place.
void UploadPause(DWORD milliseconds);

// Puts a function in place of Sleep (NULL restores Sleep) and returns the one before.
UploadPauseFunction SetUploadPauseFunction(UploadPauseFunction pause);
