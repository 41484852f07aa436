// Starting and stopping the browser library for the label client, and the count of its browsers
// that are open (created and not yet closed).
#pragma once

// CefExecuteProcess's result when it is >= 0, else CefInitialize's (1 success, 0 failure).
int InitCef();
void ShutdownCef();
void RunCefMessageLoop();
void DoCefMessageLoopWork();

int GetBrowserCount();
void IncreaseBrowserCount();
void DecreaseBrowserCount();
