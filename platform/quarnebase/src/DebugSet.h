// "DebugSetImpl": settings read from debugset.ini in the program folder.
#pragma once

#include <string>

#include "ComObject.h"
#include "QuarneBase/INamedObjects.h"

namespace QuarneBase {

class DebugSet final : public ComObject<IDebugSet> {
public:
    explicit DebugSet(const std::wstring& settingsFile) : m_settingsFile(settingsFile) {}

    // The settings file of this program, whether or not it exists.
    static HRESULT SettingsFilePath(std::wstring& path);

    HRESULT STDMETHODCALLTYPE GetString(LPCWSTR section, LPCWSTR key, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetInt(LPCWSTR section, LPCWSTR key, LONG* value) override;

private:
    HRESULT ReadValue(LPCWSTR section, LPCWSTR key, std::wstring& value) const;

    std::wstring m_settingsFile;
};

}  // namespace QuarneBase
