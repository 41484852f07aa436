// What the operation window's files share: the source name its assertions report and small
// helpers.
#pragma once

#include <windows.h>

#include <string>

namespace operation_dlg {

extern const wchar_t kAssertSource[];

// Reports a control that the layout lacks.
void ReportMissingControl(int line, LPCWSTR name);

// Wide text in the ANSI code page, and back.
std::string ToAnsi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);

std::wstring Trim(const std::wstring& text);

}  // namespace operation_dlg
