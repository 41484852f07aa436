// The switches the browser library starts with: "--name" or "--name=value", in the order given;
// a switch appended again keeps its place and takes the new value.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cef/CefBase.h"
#include "cef/CefString.h"

class CefCommandLine : public CefBaseRefCounted {
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    // Reads the "--" switches of a program's command line (the program name and plain arguments
    // are left out).
    void InitFromString(const CefString& commandLine);

    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    bool HasSwitch(const CefString& name) const;
    CefString GetSwitchValue(const CefString& name) const;
    // The switches in order, as "--name" or "--name=value".
    CefString GetCommandLineString() const;

private:
    // Names are kept without the leading dashes.
    std::vector<std::pair<std::wstring, std::wstring>> m_switches;
    IMPLEMENT_REFCOUNTING(CefCommandLine);
};
