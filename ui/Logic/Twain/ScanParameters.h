// The parameters a scan start sets on the scanner, and the settings they come from.
#pragma once

#include <string>

struct IDebugSet;

struct ScanParameters {
    int reserved1 = 1;
    int pixelType = 2;       // ICAP_PIXELTYPE: 1 gray, 2 RGB
    int autoSize = 1;        // ICAP_AUTOSIZE
    int paperSize = 11;      // ICAP_SUPPORTEDSIZES: 1 A4, 11 A3
    int resolutionIndex = 2; // see DpiOfResolutionIndex
    int duplexEnabled = 1;   // CAP_DUPLEXENABLED
    int autoDeskew = 1;      // ICAP_AUTOMATICDESKEW
    int reserved8 = 0;
    int brightness = 0;      // ICAP_BRIGHTNESS
    int contrast = 0;        // ICAP_CONTRAST
    int reserved11 = 0;
    int reserved12 = 128;
    int reserved13 = 1;
};
static_assert(sizeof(ScanParameters) == 13 * sizeof(int), "13 fields");

// Dots per inch for both resolutions: 0 100, 1 150, 2 200, 3 240, 4 300, 5 400, 6 600, else 300.
int DpiOfResolutionIndex(int index);
// "a4" in any case gives A4 (1); anything else, also nothing, gives A3 (11).
int PaperSizeOfSetting(const std::wstring& paperSize);
// 1 gives gray (1); every other value gives RGB (2).
int PixelTypeOfSetting(long colorType);
// The parameters of a scan start, with "paper_size" and "scan_colortype" of section "general";
// without a settings object the defaults stay.
ScanParameters ReadScanParameters(IDebugSet* settings);
