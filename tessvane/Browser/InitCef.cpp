/*
 * Starts the browser library for the label client and holds the browser count that
 * BrowserHandler's life-span callbacks and the functions below change. InitCef must run before any
 * browser is made. After that, the library's work runs either through RunCefMessageLoop or piece
 * by piece through DoCefMessageLoopWork.
 */
#include "InitCef.h"

#include <windows.h>

#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <cef/CefApp.h>

#include "BrowserCount.h"
#include "CefClientApp.h"

int g_browserCount = 0;

namespace {

// The remote-debugging port: section "ombi", key "remote_debugging_port" of the settings; 0 (off)
// unless set.
int RemoteDebuggingPort()
{
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    LONG port = 0;
    if (settings)
        settings->GetInt(L"ombi", L"remote_debugging_port", &port);
    // An unset or out-of-range value gives 0, e.g. 70000 turns debugging off.
    return port > 0 && port < 65536 ? static_cast<int>(port) : 0;
}

}  // namespace

int InitCef()
{
    CefMainArgs args(GetModuleHandleW(nullptr));
    CefRefPtr<CefClientApp> application = new CefClientApp;
    const int exitCode = CefExecuteProcess(args, application.get(), nullptr);
    // A non-negative code means this process ran as a library subprocess that has now finished.
    if (exitCode >= 0)
        return exitCode;
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    settings.persist_session_cookies = 1;
    settings.remote_debugging_port = RemoteDebuggingPort();
    settings.uncaught_exception_stack_size = 100;
    return CefInitialize(args, settings, application.get(), nullptr) ? 1 : 0;
}

void ShutdownCef()
{
    OutputDebugStringW(L"shutting down cef...");
    CefShutdown();
}

void RunCefMessageLoop()
{
    CefRunMessageLoop();
}

void DoCefMessageLoopWork()
{
    CefDoMessageLoopWork();
}

int GetBrowserCount()
{
    return g_browserCount;
}

void IncreaseBrowserCount()
{
    ++g_browserCount;
}

void DecreaseBrowserCount()
{
    --g_browserCount;
}
