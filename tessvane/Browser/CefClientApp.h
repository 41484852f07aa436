// The browser library's application object: it only sets the library's switches.
#pragma once

#include <cef/CefApp.h>

class CefClientApp : public CefApp {
public:
    void OnBeforeCommandLineProcessing(const CefString& processType, CefRefPtr<CefCommandLine> commandLine) override;

private:
    IMPLEMENT_REFCOUNTING(CefClientApp);
};
