// Signs a teacher in to a running marking client as a person at the keyboard would: it types the
// account and the password into the sign-in window's text boxes and presses Enter, then waits for
// the operation window. With "wait" it only waits for the sign-in window; with "exit" it asks the
// running marking client to end.
//
// usage: sign_in_driver <account> <password> [timeout ms]   exit code 0 when the operation window
//        sign_in_driver wait [timeout ms]                     (or the sign-in window) appeared,
//        sign_in_driver exit                                  1 otherwise
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

const wchar_t kMarkingExitEvent[] = L"OmbiMarking-{CA076A2E-E0F6-4C51-A9AA-38B3CD55AA49}";
const wchar_t kHostClass[] = L"SOUIHOST";

struct HostWindow {
    HWND window = nullptr;
    HWND accountBox = nullptr;
    HWND passwordBox = nullptr;
};

BOOL CALLBACK CollectEdit(HWND child, LPARAM param)
{
    auto* host = reinterpret_cast<HostWindow*>(param);
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (_wcsicmp(className, L"Edit") != 0)
        return TRUE;
    if (GetWindowLongW(child, GWL_STYLE) & ES_PASSWORD)
        host->passwordBox = child;
    else
        host->accountBox = child;
    return TRUE;
}

// The shown kit windows of 598 x 418: the sign-in window has a password box, the operation
// window none.
BOOL CALLBACK CollectHost(HWND window, LPARAM param)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    RECT rect = {};
    GetWindowRect(window, &rect);
    if (wcscmp(className, kHostClass) != 0 || !IsWindowVisible(window) || rect.right - rect.left != 598 ||
        rect.bottom - rect.top != 418)
        return TRUE;
    HostWindow host;
    host.window = window;
    EnumChildWindows(window, CollectEdit, reinterpret_cast<LPARAM>(&host));
    reinterpret_cast<std::vector<HostWindow>*>(param)->push_back(host);
    return TRUE;
}

std::vector<HostWindow> ShownHosts()
{
    std::vector<HostWindow> hosts;
    EnumWindows(CollectHost, reinterpret_cast<LPARAM>(&hosts));
    return hosts;
}

bool FindSignInWindow(HostWindow* found)
{
    for (const HostWindow& host : ShownHosts()) {
        if (host.passwordBox && host.accountBox) {
            *found = host;
            return true;
        }
    }
    return false;
}

bool OperationWindowShown()
{
    for (const HostWindow& host : ShownHosts())
        if (!host.passwordBox)
            return true;
    return false;
}

template <class Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(100);
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && wcscmp(argv[1], L"exit") == 0) {
        HANDLE exitEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, kMarkingExitEvent);
        if (!exitEvent) {
            printf("no marking client runs\n");
            return 1;
        }
        SetEvent(exitEvent);
        CloseHandle(exitEvent);
        return 0;
    }
    if (argc >= 2 && wcscmp(argv[1], L"wait") == 0) {
        HostWindow signIn;
        const DWORD timeoutMs = argc > 2 ? wcstoul(argv[2], nullptr, 10) : 60000;
        return WaitFor([&] { return FindSignInWindow(&signIn); }, timeoutMs) ? 0 : 1;
    }
    if (argc < 3) {
        printf("usage: sign_in_driver <account> <password> [timeout ms] | wait [timeout ms] | exit\n");
        return 2;
    }
    const DWORD timeoutMs = argc > 3 ? wcstoul(argv[3], nullptr, 10) : 60000;

    HostWindow signIn;
    if (!WaitFor([&] { return FindSignInWindow(&signIn); }, timeoutMs)) {
        printf("the sign-in window did not appear\n");
        return 1;
    }
    SendMessageW(signIn.accountBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[1]));
    SendMessageW(signIn.passwordBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
    SendMessageW(signIn.passwordBox, WM_KEYDOWN, VK_RETURN, 0);
    printf("signing in\n");
    fflush(stdout);

    if (!WaitFor(OperationWindowShown, timeoutMs)) {
        printf("the operation window did not appear\n");
        return 1;
    }
    printf("the operation window is shown\n");
    return 0;
}
