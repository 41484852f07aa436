// The system's dialogs and shell launches as the tests answer them: each call is recorded as one
// line ("MessageBox|text|caption|type", "ShellExecute|verb|file|parameters|show",
// "CreateProcess|command line|flags|show", "BrowseForFolder|title|flags", "GetOpenFileName|flags")
// and answered from the script.
#pragma once

#include <string>
#include <vector>

#include "SystemDialogs/SystemDialogs.h"

class ScriptedDialogs : public ISystemDialogs {
public:
    std::vector<std::wstring> calls;
    std::vector<std::wstring> CallsNamed(const std::wstring& name) const;

    // The file dialog's answer: the strings it writes (one path, or the folder and then the
    // names); empty: cancelled.
    std::vector<std::wstring> chosenFiles;
    // The folder picker's answer; empty: cancelled.
    std::wstring chosenFolder;
    INT_PTR shellExecuteResult = 42;
    bool createProcessResult = true;
    int messageBoxResult = IDOK;
    // The last file dialog's structure as the program filled it.
    OPENFILENAMEW lastFileDialog = {};

    // Back to no calls and the default answers.
    void Reset();

    BOOL ShowOpenFileDialog(OPENFILENAMEW* dialog) override;
    bool BrowseForFolder(HWND owner, const std::wstring& title, UINT flags, std::wstring* folder) override;
    int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    INT_PTR ShellExecuteFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                         const std::wstring& parameters, int show) override;
    bool StartProcess(const std::wstring& commandLine, DWORD creationFlags, WORD show) override;
};

// The tests' dialogs, installed for the whole test program and reset.
ScriptedDialogs& TestDialogs();
