// The crash context that the crash filter hands to the crash-report program through named shared
// memory. Text fields are NUL-terminated UTF-16 in fixed arrays.
//
// The shipped 32-bit build has the fixed layout below (9240 bytes; CONTEXT is 716 bytes there).
// A 64-bit build keeps the same field order with the natural sizes of pointers and CONTEXT; both
// sides of the hand-off are always built for the same architecture.
#pragma once

#include <stddef.h>

#include <windows.h>

struct TExceptionContext {
    EXCEPTION_POINTERS* exceptionPointers;  // address in the crashed process
    DWORD exceptionCode;
    void* exceptionAddress;
    DWORD processId;
    DWORD threadId;
    CONTEXT threadContext;  // of the crashing thread
    DWORD mainThreadId;
    CONTEXT mainThreadContext;  // zero when the main thread itself crashed
    wchar_t dumpPath[260];
    wchar_t clientInfoPath[260];
    wchar_t errorText[260];
    wchar_t reportHeader[1024];
    wchar_t dumpFileName[1024];
    wchar_t statistics[1024];
    BYTE reserved[80];
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(void*) == 4 && sizeof(CONTEXT) == 716, "32-bit CONTEXT");
static_assert(sizeof(TExceptionContext) == 9240, "exchange block size");
static_assert(offsetof(TExceptionContext, exceptionCode) == 4, "layout");
static_assert(offsetof(TExceptionContext, exceptionAddress) == 8, "layout");
static_assert(offsetof(TExceptionContext, processId) == 12, "layout");
static_assert(offsetof(TExceptionContext, threadId) == 16, "layout");
static_assert(offsetof(TExceptionContext, threadContext) == 20, "layout");
static_assert(offsetof(TExceptionContext, mainThreadId) == 736, "layout");
static_assert(offsetof(TExceptionContext, mainThreadContext) == 740, "layout");
static_assert(offsetof(TExceptionContext, dumpPath) == 1456, "layout");
static_assert(offsetof(TExceptionContext, clientInfoPath) == 1976, "layout");
static_assert(offsetof(TExceptionContext, errorText) == 2496, "layout");
static_assert(offsetof(TExceptionContext, reportHeader) == 3016, "layout");
static_assert(offsetof(TExceptionContext, dumpFileName) == 5064, "layout");
static_assert(offsetof(TExceptionContext, statistics) == 7112, "layout");
static_assert(offsetof(TExceptionContext, reserved) == 9160, "layout");
#endif
