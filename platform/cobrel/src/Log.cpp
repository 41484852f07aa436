/*
 * Passes the variable arguments on to the base library's XLogV at the given level.
 */
#include "Log.h"

#include <stdarg.h>

#include "QuarneBase/QuarneBaseApi.h"

namespace Cobrel {

void Log(ULONG level, LPCWSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    QuarneBase::XLogV(level, L"", format, arguments);
    va_end(arguments);
}

}  // namespace Cobrel
