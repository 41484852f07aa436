#include "Mutator.h"

#include <cstdlib>

unsigned FuzzSeed(unsigned fixed)
{
    const char* text = getenv("FUZZ_SEED");
    return text && *text ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fixed;
}

int FuzzCount(int count)
{
    const char* text = getenv("FUZZ_SCALE");
    const int scale = text && *text ? atoi(text) : 1;
    return count * (scale > 0 ? scale : 1);
}
