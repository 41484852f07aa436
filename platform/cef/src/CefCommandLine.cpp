/*
 * Parses a Windows command line into an ordered list of switch names and values, stored without
 * their leading dashes. Adding and looking up both go through the bare name, so "--a", "-a" and
 * "a" reach the same entry. A repeated switch keeps its first place and takes the latest value.
 * GetCommandLineString writes the list back as --name or --name=value.
 */
#include "cef/CefCommandLine.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// Strips at most two leading dashes: "---x" becomes "-x".
std::wstring Bare(const std::wstring& name)
{
    size_t start = 0;
    while (start < name.size() && start < 2 && name[start] == L'-')
        ++start;
    return name.substr(start);
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine()
{
    return new CefCommandLine;
}

void CefCommandLine::InitFromString(const CefString& commandLine)
{
    m_switches.clear();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &argc);
    if (!argv)
        return;
    // argv[0] is the program and is skipped; only arguments that start with "--" and have at least
    // three characters count as switches.
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument.size() < 3 || argument.compare(0, 2, L"--") != 0)
            continue;
        // The first '=' splits name from value, so "--a=b=c" gives name a and value "b=c"; "--a="
        // gives an empty value, which GetCommandLineString writes back as a bare "--a".
        const size_t equals = argument.find(L'=');
        if (equals == std::wstring::npos)
            AppendSwitch(argument);
        else
            AppendSwitchWithValue(argument.substr(0, equals), argument.substr(equals + 1));
    }
    LocalFree(argv);
}

void CefCommandLine::AppendSwitch(const CefString& name)
{
    AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value)
{
    const std::wstring bare = Bare(name.ToWString());
    // A name that is empty or made only of dashes is ignored.
    if (bare.empty())
        return;
    for (auto& entry : m_switches)
        if (entry.first == bare) {
            entry.second = value.ToWString();
            return;
        }
    m_switches.emplace_back(bare, value.ToWString());
}

bool CefCommandLine::HasSwitch(const CefString& name) const
{
    const std::wstring bare = Bare(name.ToWString());
    for (const auto& entry : m_switches)
        if (entry.first == bare)
            return true;
    return false;
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const
{
    const std::wstring bare = Bare(name.ToWString());
    for (const auto& entry : m_switches)
        if (entry.first == bare)
            return entry.second;
    return CefString();
}

CefString CefCommandLine::GetCommandLineString() const
{
    std::wstring text;
    for (const auto& entry : m_switches) {
        if (!text.empty())
            text += L' ';
        text += L"--" + entry.first;
        if (!entry.second.empty())
            text += L"=" + entry.second;
    }
    return text;
}
