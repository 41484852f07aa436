// Kept alone in its file: a program that links its own XLog does not pull this one in.
#include "XLog.h"

#include <stdarg.h>

#include <QuarneBase/QuarneBaseApi.h>

void XLog(ULONG level, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    QuarneBase::XLogV(level, L"", format, arguments);
    va_end(arguments);
}
