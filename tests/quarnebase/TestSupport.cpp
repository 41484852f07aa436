/*
 * Gives the tests a printf-style log call that forwards its variable arguments to XLogV with an
 * empty tag.
 */
#include "TestSupport.h"

#include <vector>

HRESULT Log(ULONG level, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const HRESULT result = QuarneBase::XLogV(level, L"", format, arguments);
    va_end(arguments);
    return result;
}
