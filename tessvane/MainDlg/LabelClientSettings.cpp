/*
 * Reads each server address from the named object "DebugSetImpl" under section "ombi" on every
 * call, nothing cached. Read returns the default when the lookup fails, yields no object,
 * GetString fails or the stored string is empty.
 */
#include "LabelClientSettings.h"

#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

namespace LabelClientSettings {

namespace {

const wchar_t kSection[] = L"ombi";

std::wstring Read(const wchar_t* key, const wchar_t* fallback)
{
    CComPtr<IDebugSet> settings;
    CComBSTR value;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet,
                                             reinterpret_cast<void**>(&settings))) &&
        settings && SUCCEEDED(settings->GetString(kSection, key, &value)) && value.Length() > 0)
        return std::wstring(value.m_str, value.Length());
    return fallback;
}

}  // namespace

std::wstring SignOnServer() { return Read(L"sso_server", L"https://localhost"); }
std::wstring PageServer() { return Read(L"page_server", L"https://localhost"); }
std::wstring FileServer() { return Read(L"file_server", L"http://127.0.0.1/"); }

}  // namespace LabelClientSettings
