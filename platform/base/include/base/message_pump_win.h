// The pump of a UI message loop: it takes Win32 messages for every window of its thread and runs
// the loop's tasks between them.
//
// Posted tasks also run while a modal loop of the system (a message box, a menu, moving a
// window) pumps the thread's messages from inside a window message, but never inside another
// task: a task that opens a message box holds the queue until it returns.
#pragma once

#include "base/message_pump.h"

namespace base {

class MessagePumpWin : public MessagePump
{
public:
    // Sees each message that the loop takes from the queue, in place of the loop's own
    // TranslateMessage and DispatchMessage; returning false ends the loop.
    class Dispatcher
    {
    public:
        virtual ~Dispatcher() = default;
        virtual bool Dispatch(const MSG& msg) = 0;
    };

    MessagePumpWin();
    ~MessagePumpWin() override;

    MessagePumpWin(const MessagePumpWin&) = delete;
    MessagePumpWin& operator=(const MessagePumpWin&) = delete;

    void Run(Delegate* delegate) override { RunWithDispatcher(delegate, nullptr); }
    // Runs until WM_QUIT, until the dispatcher returns false, or until the delegate quits.
    void RunWithDispatcher(Delegate* delegate, Dispatcher* dispatcher);
    void ScheduleWork() override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool ProcessNextWindowsMessage();
    void DispatchMessageToLoop(const MSG& msg);
    void HandleWakeFromForeignLoop();
    void ArmTimerForDelayedWork();
    void DisarmTimer();
    void WaitForWork();

    HWND window_ = nullptr;
    volatile LONG work_message_pending_ = 0;
    Delegate* delegate_ = nullptr;
    Dispatcher* dispatcher_ = nullptr;
    bool should_quit_ = false;
    bool timer_armed_ = false;
    DWORD timer_deadline_ = 0;
};

}  // namespace base
