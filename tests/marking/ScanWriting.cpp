/*
 * Runs the scanner writer on a thread of its own while this thread pumps its message loop,
 * checking every 50 ms for up to a minute whether the writer has finished.
 */
#include "ScanWriting.h"

#include <atomic>
#include <thread>

#include "LoopPump.h"

bool WriteScanWhilePumping(const ScanJob& job)
{
    std::atomic<bool> done{false};
    bool written = false;
    std::thread writer([&] {
        CScanFolderWriter scanner(job);
        written = scanner.Run();
        done = true;
    });
    const bool inTime = PumpLoopUntil([&] { return done.load(); }, 60000, 50);
    writer.join();
    return inTime && written;
}
