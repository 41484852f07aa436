/*
 * Answers the program's file and folder pickers, message boxes and launches from fields a test
 * sets beforehand, after appending one '|'-joined record per request to calls. CallsNamed filters
 * that log by the text before the first bar, Reset puts back the default answers, and TestDialogs
 * gives every test the same instance, installed once.
 */
#include "ScriptedDialogs.h"

#include <wchar.h>

std::vector<std::wstring> ScriptedDialogs::CallsNamed(const std::wstring& name) const
{
    std::vector<std::wstring> found;
    // The prefix is the name plus the bar, so 'MessageBox' never matches a record whose name only
    // begins with it, and a record shorter than the prefix never matches.
    for (const std::wstring& call : calls)
        if (call.compare(0, name.size() + 1, name + L"|") == 0)
            found.push_back(call);
    return found;
}

void ScriptedDialogs::Reset()
{
    calls.clear();
    chosenFiles.clear();
    chosenFolder.clear();
    shellExecuteResult = 42;
    createProcessResult = true;
    messageBoxResult = IDOK;
    lastFileDialog = OPENFILENAMEW();
}

BOOL ScriptedDialogs::ShowOpenFileDialog(OPENFILENAMEW* dialog)
{
    // Kept and recorded before the answer, so a cancelled dialog still leaves its structure and
    // its record.
    lastFileDialog = *dialog;
    calls.push_back(L"GetOpenFileName|" + std::to_wstring(dialog->Flags));
    if (chosenFiles.empty())
        return FALSE;
    size_t at = 0;
    for (const std::wstring& text : chosenFiles) {
        // Each string needs its length plus its terminator, and the +2 also keeps room for the
        // list's closing one. With nMaxFile 10, an 8-character string fills indices 0 to 9
        // exactly, while a 9-character one (9+2=11) gives FALSE.
        if (at + text.size() + 2 > dialog->nMaxFile)
            return FALSE;
        wmemcpy(dialog->lpstrFile + at, text.c_str(), text.size());
        at += text.size();
        dialog->lpstrFile[at++] = 0;
    }
    dialog->lpstrFile[at] = 0;
    return TRUE;
}

bool ScriptedDialogs::BrowseForFolder(HWND, const std::wstring& title, UINT flags, std::wstring* folder)
{
    calls.push_back(L"BrowseForFolder|" + title + L"|" + std::to_wstring(flags));
    *folder = chosenFolder;
    return !chosenFolder.empty();
}

int ScriptedDialogs::ShowMessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type)
{
    calls.push_back(L"MessageBox|" + text + L"|" + caption + L"|" + std::to_wstring(type));
    return messageBoxResult;
}

INT_PTR ScriptedDialogs::ShellExecuteFile(HWND, const std::wstring& verb, const std::wstring& file,
                                      const std::wstring& parameters, int show)
{
    calls.push_back(L"ShellExecute|" + verb + L"|" + file + L"|" + parameters + L"|" + std::to_wstring(show));
    return shellExecuteResult;
}

bool ScriptedDialogs::StartProcess(const std::wstring& commandLine, DWORD creationFlags, WORD show)
{
    calls.push_back(L"CreateProcess|" + commandLine + L"|" + std::to_wstring(creationFlags) + L"|" +
                    std::to_wstring(show));
    return createProcessResult;
}

ScriptedDialogs& TestDialogs()
{
    static ScriptedDialogs dialogs;
    static bool installed = false;
    // Only the first call installs. The log and answers then last across tests until they are
    // cleared or Reset.
    if (!installed) {
        SetSystemDialogs(&dialogs);
        installed = true;
    }
    return dialogs;
}
