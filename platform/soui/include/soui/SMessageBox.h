// Modal message boxes. Programs show them through SMessageBox so that a test can answer them
// in place of a person: a handler set with SetMessageBoxHandler receives every box instead of
// the system.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace soui {

using MessageBoxHandler = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

// Shows a modal box (MessageBoxW) and answers the button chosen (IDOK, IDCANCEL, ...).
int SMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

// An empty handler puts the system box back. Answers the handler that was set before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace soui
