// What the operation window's files share: the source name its assertions report and small
// helpers.
#pragma once

#include <windows.h>

#include <string>

namespace operation_dlg {

extern const wchar_t kAssertSource[];

// Reports a control that the layout lacks, at line (the caller's __LINE__).
void ReportMissingControl(int line, LPCWSTR name);

std::wstring Trim(const std::wstring& text);

}  // namespace operation_dlg
