// The hook that gives the native pop-up menus of a thread the kit's border skin. The programs
// built on the kit show no native menu, so the hook only keeps the skin's name and watches for
// menu windows being created; install and remove it in pairs on the same thread.
#pragma once

#include <windows.h>

#include <string>

namespace soui {

class SMenuWndHook {
public:
    // False when a hook is already installed for the thread or the system refused it.
    static bool InstallHook(DWORD threadId, const std::wstring& borderSkin);
    static void UnInstallHook(DWORD threadId);
    static bool IsInstalled(DWORD threadId);
    static std::wstring GetBorderSkin(DWORD threadId);
};

}  // namespace soui
