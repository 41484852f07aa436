// Kept alone in its file: a program that links its own IntToString never pulls this one in, so the
// two cannot clash at link time.
#include "NumberText.h"

#include <stdlib.h>

std::string IntToString(int value)
{
    char text[16] = {};
    if (_itoa_s(value, text, sizeof(text), 10) != 0)
        return std::string();
    return text;
}
