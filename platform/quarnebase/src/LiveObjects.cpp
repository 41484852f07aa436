/*
 * Keeps one process-wide count of live objects, changed with interlocked increments and decrements
 * and read atomically by Count.
 */
#include "LiveObjects.h"

namespace QuarneBase {

namespace {
volatile LONG g_liveObjects = 0;
}

void LiveObjects::Add() { InterlockedIncrement(&g_liveObjects); }

void LiveObjects::Remove() { InterlockedDecrement(&g_liveObjects); }

LONG LiveObjects::Count() { return InterlockedCompareExchange(&g_liveObjects, 0, 0); }

}  // namespace QuarneBase
