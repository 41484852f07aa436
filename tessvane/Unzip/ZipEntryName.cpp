/*
 * Decides whether an archive entry name may be written under the target folder, and builds its
 * relative "\"-separated path. SafeEntryPath rejects absolute and colon-bearing names, splits the
 * rest on either separator, drops empty and "." components, and sends every other component
 * through IsPlainFileName, which rejects device names through IsDeviceName. One bad component
 * rejects the whole name.
 */
#include "ZipEntryName.h"

#include <wchar.h>

namespace tessvane {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsDeviceName(const std::wstring& component)
{
    // The part before the first dot counts: "nul.png" is the device too.
    std::wstring stem = component.substr(0, component.find(L'.'));
    // Trailing blanks are dropped too, so "nul .png" reduces to "nul" and matches.
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (_wcsicmp(stem.c_str(), device) == 0)
            return true;
    }
    // Only a single ASCII digit after COM or LPT counts: "com1.log" has the stem "com1" and is a
    // device.
    if (stem.size() == 4 && (_wcsnicmp(stem.c_str(), L"COM", 3) == 0 || _wcsnicmp(stem.c_str(), L"LPT", 3) == 0) &&
        stem[3] >= L'0' && stem[3] <= L'9')
        return true;
    return false;
}

}  // namespace

bool IsPlainFileName(const std::wstring& component)
{
    if (component.empty() || component.back() == L'.' || component.back() == L' ')
        return false;
    for (wchar_t c : component) {
        if (c < 0x20 || wcschr(L"<>\"|?*:/\\", c))
            return false;
    }
    return !IsDeviceName(component);
}

bool SafeEntryPath(const std::wstring& name, std::wstring& relative, bool& folder)
{
    relative.clear();
    // Set before any check, so folder reports the last character even when false is returned.
    folder = !name.empty() && IsSeparator(name.back());
    if (name.empty() || IsSeparator(name[0]) || name.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    // A trailing separator leaves one empty last component, which is skipped. For example,
    // "a//b/./c" becomes "a\b\c".
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::wstring component = name.substr(start, end - start);
        if (!component.empty() && component != L".") {
            if (!IsPlainFileName(component))
                return false;
            if (!relative.empty())
                relative += L'\\';
            relative += component;
        }
        start = end + 1;
    }
    // False when nothing but empty and "." components remained, as with "./".
    return !relative.empty();
}

}  // namespace tessvane
