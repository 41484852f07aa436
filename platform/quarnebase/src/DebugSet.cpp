#include "DebugSet.h"

#include <errno.h>
#include <wchar.h>

#include <vector>

#include "AppDir.h"
#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

namespace {

// GetPrivateProfileStringW into a buffer that grows until the text fits. With a null key the
// result is the section's key names, each ended by a zero.
std::wstring ReadProfile(LPCWSTR section, LPCWSTR key, const std::wstring& file)
{
    // A list of names ends in two zeros, one value in one; the count leaves out the last zero.
    const DWORD reserve = key ? 1 : 2;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD length = GetPrivateProfileStringW(section, key, L"", buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), file.c_str());
        if (length + reserve < buffer.size() || buffer.size() >= (1u << 24))
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

HRESULT DebugSet::SettingsFilePath(std::wstring& path)
{
    const HRESULT result = GetProgramFolder(path);
    if (SUCCEEDED(result))
        path += L"debugset.ini";
    return result;
}

HRESULT DebugSet::ReadValue(LPCWSTR section, LPCWSTR key, std::wstring& value) const
{
    if (!section || !key || !*section || !*key)
        return E_INVALIDARG;
    // A key that is absent and a key with an empty value read the same, so the key list decides.
    const std::wstring names = ReadProfile(section, nullptr, m_settingsFile);
    bool present = false;
    for (size_t start = 0; start < names.size() && !present;) {
        const size_t end = names.find(L'\0', start);
        const std::wstring name = names.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        present = _wcsicmp(name.c_str(), key) == 0;
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    if (!present)
        return kNotFound;
    value = ReadProfile(section, key, m_settingsFile);
    return S_OK;
}

HRESULT DebugSet::GetString(LPCWSTR section, LPCWSTR key, BSTR* value)
{
    if (!value)
        return E_POINTER;
    std::wstring text;
    const HRESULT result = ReadValue(section, key, text);
    if (FAILED(result))
        return result;
    return AllocateBstr(text, value);
}

HRESULT DebugSet::GetInt(LPCWSTR section, LPCWSTR key, LONG* value)
{
    if (!value)
        return E_POINTER;
    std::wstring text;
    const HRESULT result = ReadValue(section, key, text);
    if (FAILED(result))
        return result;
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t'))
        text.pop_back();
    if (text.empty())
        return kTypeMismatch;
    wchar_t* end = nullptr;
    errno = 0;
    const long number = wcstol(text.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end)
        return kTypeMismatch;
    *value = number;
    return S_OK;
}

}  // namespace QuarneBase
