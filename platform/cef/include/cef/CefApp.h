// Starting and stopping the browser library in the program's process, and running its work.
// Pages are drawn by Lumenhost.exe, one page process per browser; everything the
// library reports reaches the program on its UI thread (the thread that called CefInitialize)
// from inside CefDoMessageLoopWork, which the program calls from its message loop's idle step.
// When work arrives the library posts a message to that thread, so the loop wakes and idles again.
#pragma once

#include <windows.h>

#include "cef/CefBase.h"
#include "cef/CefCommandLine.h"
#include "cef/CefString.h"

class CefMainArgs {
public:
    CefMainArgs() = default;
    explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
    HINSTANCE instance = nullptr;
};

struct CefSettings {
    int single_process = 0;
    int no_sandbox = 0;
    int multi_threaded_message_loop = 0;
    int windowless_rendering_enabled = 0;
    int command_line_args_disabled = 0;
    int persist_session_cookies = 0;
    int remote_debugging_port = 0;
    int uncaught_exception_stack_size = 0;
    CefString cache_path;
    CefString browser_subprocess_path;
    CefString locale;
};

class CefApp : public virtual CefBaseRefCounted {
public:
    // Once, before the library reads its switches; processType is empty in the program's own
    // process.
    virtual void OnBeforeCommandLineProcessing(const CefString& processType, CefRefPtr<CefCommandLine> commandLine)
    {
    }
};

// The program's process is always the browser process here (pages run in Lumenhost.exe), so
// this answers -1: go on and call CefInitialize.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* sandboxInfo);

// Reads the settings and switches ("--browser-subprocess-path": the page program, a path taken
// relative to the program's folder) and makes the calling thread the UI thread. False when
// already initialised or the page program does not exist. It also starts a page process for the
// first browser, without waiting for it, so that the first page finds it ready.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* sandboxInfo);

// Closes every browser that is left (its page process ends), ends a page process no browser
// took, and forgets the settings.
void CefShutdown();

// Runs the work that is due: posted tasks, then every browser's news from its page process.
void CefDoMessageLoopWork();

// A message loop of the library's own that runs until CefQuitMessageLoop.
void CefRunMessageLoop();
void CefQuitMessageLoop();

// The page program CefInitialize settled on (a full path); empty before.
CefString CefGetSubprocessPath();
