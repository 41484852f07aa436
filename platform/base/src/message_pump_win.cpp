#include "base/message_pump_win.h"

namespace base {
namespace {

const wchar_t kWindowClassName[] = L"base_MessagePumpWindow";
// Both go only to the pump's own message-only window.
const UINT kMsgHaveWork = WM_USER + 1;
const UINT_PTR kDelayedWorkTimerId = 1;

HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

MessagePumpWin::MessagePumpWin()
{
    static const HINSTANCE module = [] {
        HINSTANCE instance = ThisModule();
        WNDCLASSEXW window_class = {};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &MessagePumpWin::WindowProc;
        window_class.hInstance = instance;
        window_class.lpszClassName = kWindowClassName;
        RegisterClassExW(&window_class);
        return instance;
    }();
    window_ = CreateWindowExW(0, kWindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              module, nullptr);
    if (window_)
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessagePumpWin::~MessagePumpWin()
{
    if (window_)
    {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void MessagePumpWin::RunWithDispatcher(Delegate* delegate, Dispatcher* dispatcher)
{
    if (delegate_)
        return;  // not re-entrant
    delegate_ = delegate;
    dispatcher_ = dispatcher;
    should_quit_ = false;

    for (;;)
    {
        bool did_work = ProcessNextWindowsMessage();
        if (should_quit_)
            break;
        if (delegate_->DoWork())
            continue;
        if (delegate_->ShouldQuit())
            break;
        if (!did_work)
            WaitForWork();
    }

    DisarmTimer();
    delegate_ = nullptr;
    dispatcher_ = nullptr;
}

void MessagePumpWin::ScheduleWork()
{
    // One wake message in the queue is enough, however many tasks arrive.
    if (InterlockedExchange(&work_message_pending_, 1))
        return;
    if (!window_ || !PostMessageW(window_, kMsgHaveWork, 0, 0))
        InterlockedExchange(&work_message_pending_, 0);
}

bool MessagePumpWin::ProcessNextWindowsMessage()
{
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;

    if (msg.message == WM_QUIT)
    {
        should_quit_ = true;
        return true;
    }
    if (msg.hwnd == window_ && window_)
    {
        // The loop looks for work on every turn anyway; these only had to wake it.
        if (msg.message == kMsgHaveWork)
            InterlockedExchange(&work_message_pending_, 0);
        else if (msg.message == WM_TIMER && msg.wParam == kDelayedWorkTimerId)
            DisarmTimer();
        return true;
    }

    DispatchMessageToLoop(msg);
    return true;
}

void MessagePumpWin::DispatchMessageToLoop(const MSG& msg)
{
    // The message may start a modal loop of its own; the timer lets delayed tasks run there.
    ArmTimerForDelayedWork();
    if (dispatcher_)
    {
        if (!dispatcher_->Dispatch(msg))
            should_quit_ = true;
    }
    else
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void MessagePumpWin::HandleWakeFromForeignLoop()
{
    if (!delegate_)
        return;  // the loop is not running: its tasks wait for Run
    if (delegate_->DoWork())
        ScheduleWork();  // more may be due; come back after the next messages
    ArmTimerForDelayedWork();
}

void MessagePumpWin::ArmTimerForDelayedWork()
{
    const DWORD delay = delegate_ ? delegate_->MillisecondsUntilWork() : INFINITE;
    if (delay == INFINITE)
    {
        DisarmTimer();
        return;
    }
    const DWORD deadline = GetTickCount() + delay;
    if (timer_armed_ && static_cast<LONG>(deadline - timer_deadline_) >= 0)
        return;  // an earlier or equal tick is already set
    if (SetTimer(window_, kDelayedWorkTimerId, delay < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : delay,
                 nullptr))
    {
        timer_armed_ = true;
        timer_deadline_ = deadline;
    }
}

void MessagePumpWin::DisarmTimer()
{
    if (timer_armed_)
    {
        KillTimer(window_, kDelayedWorkTimerId);
        timer_armed_ = false;
    }
}

void MessagePumpWin::WaitForWork()
{
    const DWORD delay = delegate_->MillisecondsUntilWork();
    MsgWaitForMultipleObjectsEx(0, nullptr, delay, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

LRESULT CALLBACK MessagePumpWin::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Only a modal loop of the system dispatches to this window; the pump's own loop never does.
    auto* pump = reinterpret_cast<MessagePumpWin*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (pump)
    {
        if (message == kMsgHaveWork)
        {
            InterlockedExchange(&pump->work_message_pending_, 0);
            pump->HandleWakeFromForeignLoop();
            return 0;
        }
        if (message == WM_TIMER && wparam == kDelayedWorkTimerId)
        {
            pump->DisarmTimer();
            pump->HandleWakeFromForeignLoop();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace base
