/*
 * Finds the running executable's folder by asking Windows for the module path, growing the buffer
 * until the whole path fits, then cutting it after its last separator.
 */
#include "AppDir.h"

#include <vector>

#include "Results.h"

namespace QuarneBase {

HRESULT GetProgramFolder(std::wstring& folder)
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // GetModuleFileNameW returns the buffer size when it truncates, so a length below the size
        // means the full path fit; otherwise the buffer doubles (260, 520, 1040, ...) and stops
        // growing at 32768 characters.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return LastErrorResult();
        if (length < path.size()) {
            folder.assign(path.data(), length);
            break;
        }
        if (path.size() >= 32768)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        path.resize(path.size() * 2);
    }
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return E_FAIL;
    // Keeps the text before the last separator and appends "\", so "C:\App\run.exe" becomes
    // "C:\App\" and a final "/" separator is turned into "\".
    folder.resize(slash);
    folder += L'\\';
    return S_OK;
}

}  // namespace QuarneBase
