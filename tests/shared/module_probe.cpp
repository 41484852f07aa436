// A library that links the helpers, to see what the path functions answer inside a DLL.
#include <windows.h>

#include <string>

#include "PathHelper.h"

namespace {

void CopyOut(const std::string& text, char* buffer, int size)
{
    lstrcpynA(buffer, text.c_str(), size);
}

}  // namespace

extern "C" void __stdcall ProbeModulePaths(char* modulePath, char* currentModulePath, int size)
{
    CopyOut(GetModulePath(), modulePath, size);
    CopyOut(GetCurrentModulePath(), currentModulePath, size);
}
