// The folder of the running program.
#pragma once

#include <string>

#include <windows.h>

namespace QuarneBase {

// The folder of the process's executable, ending in "\".
HRESULT GetProgramFolder(std::wstring& folder);

}  // namespace QuarneBase
