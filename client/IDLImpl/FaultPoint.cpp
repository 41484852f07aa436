/*
 * Keeps the test raiser in one atomic pointer, so setting it and calling it may happen on
 * different threads.
 */
#include "FaultPoint.h"

#include <atomic>

namespace {

std::atomic<FaultRaiser> g_raiser{nullptr};

}  // namespace

FaultRaiser SetFaultRaiser(FaultRaiser raiser)
{
    return g_raiser.exchange(raiser);
}

void FaultPoint(const char* place)
{
    if (const FaultRaiser raiser = g_raiser.load())
        raiser(place);
}
