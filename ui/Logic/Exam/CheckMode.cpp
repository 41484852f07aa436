#include "Exam/CheckMode.h"

#include <windows.h>

namespace {
// Written on the UI thread, read by the controller's requests on any thread.
volatile LONG g_checkMode = kCheckModeManual;
}

int GetCheckMode() { return static_cast<int>(InterlockedCompareExchange(&g_checkMode, 0, 0)); }

void SetCheckMode(int mode) { InterlockedExchange(&g_checkMode, mode); }
