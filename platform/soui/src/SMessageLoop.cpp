/*
 * Runs the thread's message loop and returns the quit code. While the queue stays empty it calls
 * OnIdle with a rising count until OnIdle returns false.
 */
#include "soui/SMessageLoop.h"

namespace soui {

int SMessageLoop::Run()
{
    running_ = true;
    MSG message = {};
    int idleCount = 0;
    bool idle = true;
    for (;;) {
        while (idle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // Zero means WM_QUIT was received and -1 means an error; both end the loop.
        if (got == 0 || got == -1)
            break;
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        idle = true;
        idleCount = 0;
    }
    running_ = false;
    return static_cast<int>(message.wParam);
}

}  // namespace soui
