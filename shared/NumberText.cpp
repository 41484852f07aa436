/*
 * Decimal text of 64-bit integers through the C runtime; a failed conversion gives empty text.
 */
#include "NumberText.h"

#include <stdlib.h>

std::string Int64ToString(long long value)
{
    char text[24] = {};
    if (_i64toa_s(value, text, sizeof(text), 10) != 0)
        return std::string();
    return text;
}

long long TextToInt64(const std::string& text)
{
    return _atoi64(text.c_str());
}
