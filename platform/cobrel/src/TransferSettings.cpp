/*
 * Starts from the struct's defaults and, when the named settings object can be got, overrides each
 * field with a positive integer from section "cobrel"; otherwise the defaults stand.
 */
#include "TransferSettings.h"

#include "QuarneBase/QuarneBaseApi.h"

namespace Cobrel {

namespace {

// A missing, failing, zero or negative value leaves the default, e.g. a connect_timeout of 0 keeps
// 30 seconds.
void ReadPositive(IDebugSet* settings, LPCWSTR key, LONG& value)
{
    LONG read = 0;
    if (SUCCEEDED(settings->GetInt(L"cobrel", key, &read)) && read > 0)
        value = read;
}

}  // namespace

TransferSettings TransferSettings::Read()
{
    TransferSettings result;
    IDebugSet* settings = nullptr;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet,
                                             reinterpret_cast<void**>(&settings))) &&
        settings) {
        ReadPositive(settings, L"connect_timeout", result.connectTimeoutSeconds);
        ReadPositive(settings, L"request_timeout", result.requestTimeoutSeconds);
        ReadPositive(settings, L"download_timeout", result.downloadTimeoutSeconds);
        ReadPositive(settings, L"download_limit_kb", result.downloadLimitKb);
        // The settings may lower the size bound, never raise it.
        if (result.downloadLimitKb > kDownloadLimitKb)
            result.downloadLimitKb = kDownloadLimitKb;
        // Gives back the reference GetNamedObject handed out.
        settings->Release();
    }
    return result;
}

}  // namespace Cobrel
