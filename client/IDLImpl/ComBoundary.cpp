/*
 * Logs the entry name and the exception text at level 64; either may be null.
 */
#include "ComBoundary.h"

#include "XLog.h"

void LogBoundaryException(const wchar_t* entry, const char* what) noexcept
{
    XLog(64, L"%s 出现异常，返回失败：%hs", entry ? entry : L"", what ? what : "");
}
