// ISystemDialogs: the one road from the marking client to the system's modal dialogs (file and
// folder choice, message boxes) and to the programs it starts through the shell (the browser,
// Explorer). The program uses the real calls; tests install their own object that answers from
// a script and keeps a record, so that no dialog blocks a headless run and no program starts.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

class ISystemDialogs {
public:
    virtual ~ISystemDialogs() = default;

    // GetOpenFileNameW.
    virtual BOOL ShowOpenFileDialog(OPENFILENAMEW* dialog) = 0;
    // SHBrowseForFolderW and SHGetPathFromIDListW: false when cancelled (or no file-system path).
    virtual bool BrowseForFolder(HWND owner, const std::wstring& title, UINT flags, std::wstring* folder) = 0;
    virtual int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // ShellExecuteW: its result (above 32 on success).
    virtual INT_PTR ShellExecuteFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                                 const std::wstring& parameters, int show) = 0;
    // CreateProcessW without application name and handle inheritance; the new process's handles
    // are closed at once.
    virtual bool StartProcess(const std::wstring& commandLine, DWORD creationFlags, WORD show) = 0;
};

// The object in use: the real one unless a test installed another.
ISystemDialogs* GetSystemDialogs();
// Installs dialogs (null: the real ones again); answers the previous object.
ISystemDialogs* SetSystemDialogs(ISystemDialogs* dialogs);

// The text as one quoted argument of a command line: backslashes before the closing quote are
// doubled, so "C:\B\" reaches the program as C:\B\ and not as C:\B".
std::wstring QuoteCommandArgument(const std::wstring& text);
