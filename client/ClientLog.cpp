/*
 * Passes the variable arguments straight to the base library's XLogV.
 */
#include "ClientLog.h"

#include <stdarg.h>

#include <QuarneBase/QuarneBaseApi.h>

void XLog(ULONG level, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    QuarneBase::XLogV(level, L"", format, arguments);
    va_end(arguments);
}
