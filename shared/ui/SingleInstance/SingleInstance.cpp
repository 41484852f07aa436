/*
 * Creates the program's two named events in order and stops at the first failure with a message
 * box and an exit code.
 */
#include "SingleInstance/SingleInstance.h"

namespace {

bool IsValidHandle(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

}  // namespace

int CreateProgramEvents(const wchar_t* firstEventName, const wchar_t* exitEventName, ProgramEvents* events)
{
    *events = ProgramEvents();
    events->first = CreateEventW(nullptr, FALSE, FALSE, firstEventName);
    if (!IsValidHandle(events->first)) {
        events->first = nullptr;
        MessageBoxW(nullptr, L"创建关键数据失败", L"错误", MB_OK);
        return -3;
    }
    events->exitRequest = CreateEventW(nullptr, FALSE, FALSE, exitEventName);
    if (!IsValidHandle(events->exitRequest)) {
        events->exitRequest = nullptr;
        MessageBoxW(nullptr, L"出现了严重错误", L"出现了严重错误", MB_OK);
        return -2;
    }
    // CreateEventW succeeds on an existing name but sets ERROR_ALREADY_EXISTS, so this must be
    // read right after the second call.
    events->anotherInstanceRuns = GetLastError() == ERROR_ALREADY_EXISTS;
    return 0;
}
