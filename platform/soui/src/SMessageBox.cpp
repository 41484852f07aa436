/*
 * Routes message boxes through a replaceable handler and falls back to the system message box when
 * none is set. SetMessageBoxHandler returns the previous handler so it can be restored.
 */
#include "soui/SMessageBox.h"

#include <mutex>

namespace soui {

namespace {

std::mutex& HandlerLock()
{
    static std::mutex lock;
    return lock;
}

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

int SMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(HandlerLock());
        // Copied under the lock and called outside it, so a handler may itself swap handlers
        // without deadlocking.
        handler = Handler();
    }
    if (handler)
        return handler(owner, text, caption, type);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> guard(HandlerLock());
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

}  // namespace soui
