// Which Windows release the program runs on.
#pragma once

#include <windows.h>

// Release codes: 0 Windows 95, 1 Windows 98, 2 Windows Me, 3 NT 4.0, 4 2000, 5 XP, 6 Server 2003,
// 7 Vista, 8 a later 6.x workstation, 9 a 6.x server, 10 anything with a major version above 6;
// -1 for a version the table does not know.
int WindowsVersionCode(const OSVERSIONINFOEXA& version);

// The release code of the running system; false (code -1) when the system does not answer.
bool GetWindowsVersion(int& code);

// True when the major version is above 5.
bool IsVistaOrLater();
