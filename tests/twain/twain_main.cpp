// The TWAIN test programs run their tests in a child process of themselves, started after a DLL
// override for the program is in place: Wine then loads the emulated TWAIN_32.DLL beside the
// program instead of its own manager. (Wine reads the override when a process starts.) On
// Windows the override changes nothing.
#include <windows.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

const wchar_t kChildVariable[] = L"OMBI_TWAIN_TEST_CHILD";

void SetWineOverride(const wchar_t* program)
{
    const wchar_t* name = wcsrchr(program, L'\\');
    const std::wstring key =
        std::wstring(L"Software\\Wine\\AppDefaults\\") + (name ? name + 1 : program) + L"\\DllOverrides";
    HKEY overrides = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &overrides, nullptr) !=
        ERROR_SUCCESS)
        return;
    const wchar_t native[] = L"native";
    RegSetValueExW(overrides, L"twain_32", 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof(native));
    RegCloseKey(overrides);
}

int RunAsChild()
{
    std::wstring overrides = L"twain_32=n";
    wchar_t inherited[1024] = {};
    if (GetEnvironmentVariableW(L"WINEDLLOVERRIDES", inherited, ARRAYSIZE(inherited)) > 0)
        overrides = std::wstring(inherited) + L";" + overrides;
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides.c_str());
    SetEnvironmentVariableW(kChildVariable, L"1");

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    SetWineOverride(program);
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return 3;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 3;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv)
{
    if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0)
        return RunAsChild();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
