/*
 * An atomic pointer holds the test's function, read once per pause, so it may be swapped while
 * other threads pause.
 */
#include "UploadPause.h"

#include <atomic>

namespace {

std::atomic<UploadPauseFunction> g_pause{nullptr};

}  // namespace

void UploadPause(DWORD milliseconds)
{
    const UploadPauseFunction pause = g_pause.load();
    if (pause)
        pause(milliseconds);
    else
        Sleep(milliseconds);
}

bool UploadPause(DWORD milliseconds, HANDLE stop)
{
    if (!stop) {
        UploadPause(milliseconds);
        return true;
    }
    const UploadPauseFunction pause = g_pause.load();
    if (pause) {
        pause(milliseconds);
        // The test function cannot be woken, so the event is only polled after it returns.
        return WaitForSingleObject(stop, 0) == WAIT_TIMEOUT;
    }
    return WaitForSingleObject(stop, milliseconds) == WAIT_TIMEOUT;
}

UploadPauseFunction SetUploadPauseFunction(UploadPauseFunction pause)
{
    return g_pause.exchange(pause);
}
