// Prints the label images of a job on the first USB label printer, two images side by side on
// each label, through the label-printer library WINPPLB.DLL, which the program loads at start.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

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
    // PrintImages' result when an image of the job could not be loaded: the job, not the
    // printer, is at fault (HRESULT_FROM_WIN32(ERROR_INVALID_DATA)).
    static constexpr HRESULT kImageNotPrintable = static_cast<HRESULT>(0x8007000D);

    static CQRCodePrintController* GetInstance();

    // Looks up the library's 69 functions in order and stops at the first one missing: E_FAIL, with
    // that one and every later one left unbound. Binding again starts afresh; a null module (the
    // library could not be loaded) binds nothing.
    HRESULT BindPrinterLibrary(HMODULE library);

    // Prints files (paths in the ANSI code page) in pairs, each label copies times. The caller sets
    // *errorCode to 0 first; every failure sets it to -1. No files, copies outside 1..kMaxCopies or
    // an unbound library fail before the printer is touched. Once the printer is open, every call
    // of the library must succeed: the first that fails closes the printer and fails the job, as
    // does an image that cannot be loaded (kImageNotPrintable).
    HRESULT PrintImages(const std::vector<std::string>& files, int copies, int* errorCode);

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
    HRESULT PlaceImage(const std::string& file, int x, const char* graphicName);
    HRESULT FailPrinting(HRESULT result, int* errorCode);

    FARPROC m_functions[FunctionCount] = {};
};
