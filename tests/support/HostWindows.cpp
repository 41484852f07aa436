/*
 * Finds a kit host window of this process by enumerating every top-level window and skipping those
 * of other processes. For each remaining window it reads the kit object from the window's user
 * data. It takes that object only when the object's handle points back to the same window and its
 * host name matches. Enumeration stops at the first match.
 */
#include "HostWindows.h"

#include <windows.h>

namespace {

struct HostSearch {
    std::wstring name;
    soui::SHostWnd* found = nullptr;
};

BOOL CALLBACK FindHost(HWND window, LPARAM param)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    auto* search = reinterpret_cast<HostSearch*>(param);
    auto* host = reinterpret_cast<soui::SHostWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host && host->m_hWnd == window && host->GetHostAttributes().name == search->name) {
        search->found = host;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

soui::SHostWnd* FindHostWindow(const std::wstring& hostName)
{
    HostSearch search;
    search.name = hostName;
    EnumWindows(&FindHost, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
