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

UploadPauseFunction SetUploadPauseFunction(UploadPauseFunction pause)
{
    return g_pause.exchange(pause);
}
