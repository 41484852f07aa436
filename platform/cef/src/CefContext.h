// The browser library's process-wide state: the UI thread, its wake-up window, the posted tasks,
// the live browsers, the page program's path and the page process started ahead.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "cef/CefBase.h"
#include "cef/LumenProcess.h"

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
// The page process started by CefInitialize, for the first browser; null when it was taken or
// has ended.
std::unique_ptr<lumen::LumenProcess> TakeSparePageProcess();
// That process while it waits, for tests; null when there is none.
HANDLE SparePageProcessHandle();

}  // namespace cefimpl
