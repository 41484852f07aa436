// A stand-in for the marking client's setup program in the update tests: it writes its command
// line (UTF-8) into the marker file named by OMBI_TEST_SETUP_MARKER, or into "setup-marker.txt"
// next to itself, and exits.
#include <windows.h>

#include <string>

int wmain()
{
    std::wstring marker;
    wchar_t named[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"OMBI_TEST_SETUP_MARKER", named, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        marker = named;
    } else {
        wchar_t program[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        marker = program;
        marker.erase(marker.rfind(L'\\') + 1);
        marker += L"setup-marker.txt";
    }

    const wchar_t* commandLine = GetCommandLineW();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1)
        WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &text[0], bytes, nullptr, nullptr);

    // Written beside the marker and moved into place, so that a marker seen is a whole one.
    const std::wstring partial = marker + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || !MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 1;
    return 0;
}
