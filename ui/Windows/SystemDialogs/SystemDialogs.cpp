/*
 * Implements ISystemDialogs with the Win32 and shell calls and keeps a process-wide pointer to the
 * object in use. The pointer starts at the real object and returns to it whenever null is
 * installed. QuoteCommandArgument builds one quoted command-line argument for the shell calls.
 */
#include "SystemDialogs/SystemDialogs.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace {

class CRealSystemDialogs : public ISystemDialogs {
public:
    BOOL ShowOpenFileDialog(OPENFILENAMEW* dialog) override { return ::GetOpenFileNameW(dialog); }

    bool BrowseForFolder(HWND owner, const std::wstring& title, UINT flags, std::wstring* folder) override
    {
        // Cleared first, so every failure leaves the output empty.
        folder->clear();
        BROWSEINFOW info = {};
        info.hwndOwner = owner;
        info.lpszTitle = title.c_str();
        info.ulFlags = flags;
        PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
        // SHBrowseForFolderW answers null when the user cancels.
        if (!chosen)
            return false;
        wchar_t path[MAX_PATH] = {};
        // The ID list is freed whether or not a path was read. An empty path, as for a folder with
        // no file-system path, also counts as failure.
        const BOOL read = ::SHGetPathFromIDListW(chosen, path);
        ::CoTaskMemFree(chosen);
        if (!read || !path[0])
            return false;
        *folder = path;
        return true;
    }

    int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    }

    INT_PTR ShellExecuteFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                         const std::wstring& parameters, int show) override
    {
        // Empty parameters are passed as null. The HINSTANCE result is widened to INT_PTR so
        // callers can compare it with 32.
        return reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, verb.c_str(), file.c_str(),
                                                         parameters.empty() ? nullptr : parameters.c_str(),
                                                         nullptr, show));
    }

    bool StartProcess(const std::wstring& commandLine, DWORD creationFlags, WORD show) override
    {
        // CreateProcessW may write into its command line, so it gets a writable, terminated copy.
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(0);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // STARTF_USESHOWWINDOW makes wShowWindow take effect.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        PROCESS_INFORMATION process = {};
        // The process is not waited for; both handles are closed at once.
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                              &startup, &process))
            return false;
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return true;
    }
};

CRealSystemDialogs g_realDialogs;
ISystemDialogs* g_dialogs = &g_realDialogs;

}  // namespace

ISystemDialogs* GetSystemDialogs() { return g_dialogs; }

ISystemDialogs* SetSystemDialogs(ISystemDialogs* dialogs)
{
    ISystemDialogs* previous = g_dialogs;
    // Null restores the real object. The previous one is returned so that a test can put it back.
    g_dialogs = dialogs ? dialogs : &g_realDialogs;
    return previous;
}

std::wstring QuoteCommandArgument(const std::wstring& text)
{
    std::wstring quoted = L"\"" + text;
    size_t backslashes = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == L'\\'; ++it)
        ++backslashes;
    quoted.append(backslashes, L'\\');
    return quoted + L"\"";
}
