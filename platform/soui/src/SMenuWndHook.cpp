/*
 * Keeps at most one window-procedure hook per thread, in a process-wide map guarded by a mutex,
 * with a border skin name recorded beside each hook. A second install for the same thread fails,
 * and uninstalling for an unknown thread does nothing. GetBorderSkin returns an empty string when
 * no hook is installed.
 */
#include "soui/SMenuWndHook.h"

#include <map>
#include <mutex>

namespace soui {

namespace {

struct HookRecord {
    HHOOK hook = nullptr;
    std::wstring borderSkin;
};

std::mutex& HooksLock()
{
    static std::mutex lock;
    return lock;
}

std::map<DWORD, HookRecord>& Hooks()
{
    static std::map<DWORD, HookRecord> hooks;
    return hooks;
}

LRESULT CALLBACK MenuHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Menus are left as the system draws them.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool SMenuWndHook::InstallHook(DWORD threadId, const std::wstring& borderSkin)
{
    std::lock_guard<std::mutex> guard(HooksLock());
    // Checked before SetWindowsHookExW so that a thread never holds two live hooks.
    if (Hooks().count(threadId))
        return false;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, MenuHookProc, nullptr, threadId);
    if (!hook)
        return false;
    // Recorded only after the hook succeeds, so a failed install leaves no entry.
    Hooks()[threadId] = HookRecord{hook, borderSkin};
    return true;
}

void SMenuWndHook::UnInstallHook(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(HooksLock());
    auto found = Hooks().find(threadId);
    if (found == Hooks().end())
        return;
    UnhookWindowsHookEx(found->second.hook);
    Hooks().erase(found);
}

bool SMenuWndHook::IsInstalled(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(HooksLock());
    return Hooks().count(threadId) != 0;
}

std::wstring SMenuWndHook::GetBorderSkin(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(HooksLock());
    auto found = Hooks().find(threadId);
    return found == Hooks().end() ? std::wstring() : found->second.borderSkin;
}

}  // namespace soui
