/*
 * Keeps a stack of managers linked through next_, with the newest as g_innermost. Registered
 * callbacks go to the innermost manager and run in reverse order of registration, either when it
 * is destroyed or when ProcessCallbacksNow is called. One lock guards the stack and every
 * manager's callback list, but callbacks run outside it.
 */
#include "base/at_exit_manager.h"

#include "base/lock.h"

namespace base {
namespace {

Lock& ManagersLock()
{
    static Lock lock;
    return lock;
}

AtExitManager* g_innermost = nullptr;

}  // namespace

AtExitManager::AtExitManager()
{
    AutoLock hold(ManagersLock());
    next_ = g_innermost;
    g_innermost = this;
}

AtExitManager::~AtExitManager()
{
    ProcessCallbacks();
    AutoLock hold(ManagersLock());
    // Unlinks this manager wherever it sits, so managers need not be destroyed in reverse order of
    // their making.
    for (AtExitManager** link = &g_innermost; *link; link = &(*link)->next_)
    {
        if (*link == this)
        {
            *link = next_;
            break;
        }
    }
}

bool AtExitManager::RegisterCallback(AtExitCallbackType callback, void* param)
{
    if (!callback)
        return false;
    AutoLock hold(ManagersLock());
    // With no manager alive, the callback is refused rather than kept.
    if (!g_innermost)
        return false;
    g_innermost->callbacks_.emplace_back(callback, param);
    return true;
}

void AtExitManager::ProcessCallbacksNow()
{
    AtExitManager* manager = nullptr;
    {
        AutoLock hold(ManagersLock());
        manager = g_innermost;
    }
    if (manager)
        manager->ProcessCallbacks();
}

void AtExitManager::ProcessCallbacks()
{
    // One at a time and outside the lock: a callback may register another, which runs next.
    for (;;)
    {
        std::pair<AtExitCallbackType, void*> entry;
        {
            AutoLock hold(ManagersLock());
            if (callbacks_.empty())
                return;
            entry = callbacks_.back();
            callbacks_.pop_back();
        }
        entry.first(entry.second);
    }
}

}  // namespace base
