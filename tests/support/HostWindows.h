// Finds a window of the window kit in this test program by its host name.
#pragma once

#include <string>

#include <soui/SHostWnd.h>

// The program's first top-level kit window whose layout has this name, or null.
soui::SHostWnd* FindHostWindow(const std::wstring& hostName);
