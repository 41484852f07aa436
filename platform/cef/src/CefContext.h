// The browser library's process-wide state: the UI thread, its wake-up window, the posted tasks,
// the live browsers and the page program's path.
#pragma once

#include <windows.h>

#include <string>

#include "cef/CefBase.h"

namespace cefimpl {

class LumenBrowser;

bool IsInitialised();
// The page program (full path); empty before CefInitialize.
const std::wstring& SubprocessPath();
// Makes the UI thread's loop wake and idle again; any thread.
void Wake();
// The browsers CefDoMessageLoopWork serves.
void AddBrowser(LumenBrowser* browser);
void RemoveBrowser(LumenBrowser* browser);

}  // namespace cefimpl
