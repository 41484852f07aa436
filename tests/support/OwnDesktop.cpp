// Linked into test programs whose windows must keep the focus: the program's main thread moves to
// a desktop of its own before any window exists, so windows that tests running in parallel show
// cannot activate themselves over this program's windows and take their focus.
#include <windows.h>

#include <string>

namespace {

struct OwnDesktop {
    OwnDesktop()
    {
        const std::wstring name = L"ombi-test-" + std::to_wstring(GetCurrentProcessId());
        desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (desktop && !SetThreadDesktop(desktop)) {
            CloseDesktop(desktop);
            desktop = nullptr;
        }
    }
    // Not closed on exit: the thread still uses it until the process ends.
    HDESK desktop = nullptr;
};

const OwnDesktop ownDesktop;

}  // namespace
