// The downloaded setup program is never started from the folder it was downloaded to: every
// account of the machine can write to that shared folder and could place libraries there for the
// setup program to load. It is copied into the teacher's own folder under the per-user local
// application data, which only the teacher's account (and the machine's administrators) can
// write to, and that copy is what is checked and started.
// Used on the thread that installs the update (the UI thread).
#pragma once

#include <windows.h>

#include <string>

// <local application data>\Quarne\OmbiMarking\OmbiMarkingUpgrade\, or "" when the system names
// no such folder.
std::wstring PrivateSetupFolder();

// Copies the setup program into the private folder (made when missing), in place of an earlier
// copy, and returns the copy's path; "" when it cannot be made, with the system's error code.
std::wstring CopySetupToPrivateFolder(const std::wstring& downloadedPath, DWORD* error);
