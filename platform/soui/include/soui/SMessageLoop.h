// The kit's message loop: pumps the thread's messages until WM_QUIT and runs an idle step when
// the queue has drained after a message.
#pragma once

#include <windows.h>

namespace soui {

class SMessageLoop {
public:
    virtual ~SMessageLoop() = default;

    // Returns the WM_QUIT exit code.
    int Run();
    // True while the loop runs; Quit ends it through WM_QUIT.
    bool IsRunning() const { return running_; }
    void Quit(int exitCode = 0) { PostQuitMessage(exitCode); }

    // Idle step; count is the number of idle steps since the last message. Answer true to be
    // called again while the queue stays empty.
    virtual BOOL OnIdle(int count) { return FALSE; }
    // A chance to handle a message before it is translated and dispatched; true eats it.
    virtual BOOL PreTranslateMessage(MSG* message) { return FALSE; }

private:
    bool running_ = false;
};

// Makes the loops the kit runs (a program replaces the idle step with its own loop class).
class SMsgLoopFactory {
public:
    virtual ~SMsgLoopFactory() = default;
    virtual SMessageLoop* CreateMsgLoop() = 0;
    virtual void DestroyMsgLoop(SMessageLoop* loop) = 0;
};

}  // namespace soui
