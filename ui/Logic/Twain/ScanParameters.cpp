/*
 * Turns the "general" settings of a scan into the ScanParameters that capability negotiation
 * sends, with a default wherever a value is missing or unknown.
 */
#include "Twain/ScanParameters.h"

#include <windows.h>

#include <atl/atl.h>
#include <QuarneBase/INamedObjects.h>

int DpiOfResolutionIndex(int index)
{
    static const int kDpi[] = {100, 150, 200, 240, 300, 400, 600};
    return index >= 0 && index < static_cast<int>(ARRAYSIZE(kDpi)) ? kDpi[index] : 300;
}

int PaperSizeOfSetting(const std::wstring& paperSize)
{
    return _wcsicmp(paperSize.c_str(), L"a4") == 0 ? 1 : 11;
}

int PixelTypeOfSetting(long colorType)
{
    return colorType == 1 ? 1 : 2;
}

ScanParameters ReadScanParameters(IDebugSet* settings)
{
    ScanParameters parameters;
    if (!settings)
        return parameters;
    CComBSTR paperSize;
    settings->GetString(L"general", L"paper_size", &paperSize);
    parameters.paperSize = PaperSizeOfSetting(paperSize ? static_cast<const wchar_t*>(paperSize) : L"");
    // If the read fails, pixelType keeps its default of 2 (RGB).
    LONG colorType = 2;
    if (SUCCEEDED(settings->GetInt(L"general", L"scan_colortype", &colorType)))
        parameters.pixelType = PixelTypeOfSetting(colorType);
    return parameters;
}
