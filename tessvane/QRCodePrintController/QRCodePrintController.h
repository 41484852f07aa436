// Prints the label images of a job on the first USB label printer, two images side by side on
// each label, through the label-printer library WINPPLB.DLL, which the program loads at start.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "LabelImage.h"
#include "pplb/WinPplb.h"

class CQRCodePrintController {
public:
    // Labels: 1220 dots wide, darkness 10, two 594 x 284 images at x 10 and x 630.
    static const int kLabelWidth = 1220;
    static const int kDarkness = 10;
    static const int kImageWidth = 594;
    static const int kImageHeight = 284;
    static const int kLeftImageX = 10;
    static const int kRightImageX = 630;
    // More copies of each label than this is a fault of the request, not an order.
    static const int kMaxCopies = 100;
    // An image may have this many pixels: four times the dots of a label with its two images. A
    // larger one cannot be shown whole, and its bitmap would crowd the process's memory.
    static constexpr unsigned long long kMaxImagePixels = 4ull * kLabelWidth * kImageHeight;
    // PrintImages' result when an image of the job could not be loaded: the job, not the
    // printer, is at fault (HRESULT_FROM_WIN32(ERROR_INVALID_DATA)).
    static constexpr HRESULT kImageNotPrintable = static_cast<HRESULT>(0x8007000D);
    // PrintImages' result when an image of the job has more than kMaxImagePixels
    // (HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)).
    static constexpr HRESULT kImageTooLarge = static_cast<HRESULT>(0x800700DF);

    static CQRCodePrintController* GetInstance();

    // Looks up the library's 69 functions in order and stops at the first one missing: E_FAIL, with
    // that one and every later one left unbound. Binding again starts afresh; a null module (the
    // library could not be loaded) binds nothing.
    HRESULT BindPrinterLibrary(HMODULE library);

    // Prints files in pairs, each label copies times. The caller sets *errorCode to 0 first; every
    // failure sets it to -1. No files, copies outside 1..kMaxCopies, an unbound library or an image
    // that cannot be loaded (kImageNotPrintable) or is too large (kImageTooLarge) fail before the
    // printer is touched: every image is read, decoded and converted first. Once the printer is
    // open, every call of the library must succeed: the first that fails closes the printer and
    // fails the job. *labelsPrinted (when given) tells how many labels the printer took, counted
    // from the first, each copies times: the labels that went out before a failure.
    HRESULT PrintImages(const std::vector<std::wstring>& files, int copies, int* errorCode,
                        int* labelsPrinted = nullptr);

    // The address bound for the function at this position of the binding order, or null.
    FARPROC BoundFunction(int index) const;

private:
    CQRCodePrintController();
    CQRCodePrintController(const CQRCodePrintController&) = delete;
    CQRCodePrintController& operator=(const CQRCodePrintController&) = delete;

#define PPLB_INDEX(type, name, parameters) Index_##name,
    enum FunctionIndex { PPLB_FUNCTIONS(PPLB_INDEX) FunctionCount };
#undef PPLB_INDEX

    bool PrintingPathBound() const;
    bool OpenPrinter(int* errorCode);
    // The label settings of a job; false when the printer refused one.
    bool SetUpLabel();
    // Whether every image of the job loads; kImageNotPrintable or kImageTooLarge when one does not.
    HRESULT CheckImages(const std::vector<std::wstring>& files);
    static HRESULT LoadJobImage(const std::wstring& file, tessvane::ScopedBitmap& bitmap);
    HRESULT PlaceImage(const std::wstring& file, int x, const char* graphicName);
    HRESULT FailPrinting(HRESULT result, int* errorCode);

    FARPROC m_functions[FunctionCount] = {};
};
