// What this process's Wine does with faults, found by trying. The 32-bit build runs through QEMU's
// user-mode i386 emulator on kernels without 32-bit support, and two things differ there:
// - the emulator hands Wine a page fault's signal without its trap number, and Wine then reports
//   the fault as an illegal instruction at the faulting instruction;
// - Wine's debug helper cannot find Wine's own loader in an emulated process, so
//   MiniDumpWriteDump fails (ERROR_INVALID_PARAMETER) for every process, this one included.
#pragma once

#include <windows.h>

// The exception code of a write to a page without access (EXCEPTION_ACCESS_VIOLATION natively).
DWORD PageFaultExceptionCode();
// Whether a minidump of this process can be written.
bool MiniDumpsWork();
