#include "CefClientApp.h"

void CefClientApp::OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> commandLine)
{
    commandLine->AppendSwitch(L"--disable-gpu");
    commandLine->AppendSwitch(L"--no-proxy-server");
    commandLine->AppendSwitchWithValue(L"--renderer-process-limit", L"1");
    // A bare name: the library takes it from the program's folder.
    commandLine->AppendSwitchWithValue(L"--browser-subprocess-path", L"Lumenhost.exe");
}
