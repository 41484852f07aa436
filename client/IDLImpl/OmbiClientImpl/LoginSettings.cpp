/*
 * Fills a LoginSettings from the settings object key by key. Any value that is missing, empty,
 * unreadable or out of range keeps the default the struct was built with.
 */
#include "LoginSettings.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "StringHelper.h"

namespace {

const wchar_t kSection[] = L"ombi";

void ReadText(IDebugSet* settings, const wchar_t* key, std::string& value)
{
    CComBSTR text;
    // An empty text counts as absent and leaves the default.
    if (SUCCEEDED(settings->GetString(kSection, key, &text)) && text && text.Length() > 0)
        value = WideToUtf8(text);
}

void ReadSeconds(IDebugSet* settings, const wchar_t* key, int& milliseconds)
{
    LONG seconds = 0;
    // Accepts 1 to 86399 seconds, for example 45 becomes 45000 ms. Zero, negative values and a day
    // or more are ignored, which also keeps the product within int.
    if (SUCCEEDED(settings->GetInt(kSection, key, &seconds)) && seconds > 0 && seconds < 24 * 3600)
        milliseconds = static_cast<int>(seconds) * 1000;
}

}  // namespace

LoginSettings LoginSettings::Read()
{
    LoginSettings result;
    CComPtr<IDebugSet> settings;
    if (FAILED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings))) ||
        !settings)
        return result;
    ReadText(settings, L"api_base", result.apiBase);
    ReadText(settings, L"app_ticket", result.appTicket);
    ReadSeconds(settings, L"login_connect_timeout", result.connectTimeoutMs);
    ReadSeconds(settings, L"login_timeout", result.timeoutMs);
    return result;
}
