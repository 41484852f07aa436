/*
 * Drives the label printer library through a singleton. BindPrinterLibrary stores the library's
 * function addresses in m_functions, in PPLB_FUNCTIONS order. PrintImages checks its arguments and
 * every image, opens the first USB printer and sets up the label. It then prints the files two per
 * label, each label copies times. Once the printer is open, every failure goes through
 * FailPrinting, which closes the printer and sets the error code.
 */
#include "QRCodePrintController.h"

#include <cstring>

#include "AssertOut.h"
#include "LabelImage.h"
#include "XLog.h"

namespace {

const wchar_t kSource[] = L"QRCodePrintController\\QRCodePrintController";
const int kDeviceTextSize = 128;

// A call of the printer library answers 0 when it did what was asked.
bool Succeeded(const char* call, int result)
{
    // The call's name and its nonzero result are logged, so a failed job shows which library call
    // refused.
    if (result == 0)
        return true;
    XLog(64, L"打印机调用%hs失败，返回值：%d", call, result);
    return false;
}

// Log text of the printer library as wide text; bytes that are not UTF-8 show as U+FFFD.
std::wstring LogText(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The first call measures the wide length and the second converts. A length of zero or less
    // gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

}  // namespace

// PPLB_CALL casts the stored address to the function's pointer type without checking it. An
// unbound entry is null, which is why PrintImages checks PrintingPathBound before any call.
#define PPLB_CALL(name) reinterpret_cast<pplb::PFN_##name>(m_functions[Index_##name])

CQRCodePrintController* CQRCodePrintController::GetInstance()
{
    // The instance is built on the first call and lives until the process ends.
    static CQRCodePrintController s_instance;
    return &s_instance;
}

CQRCodePrintController::CQRCodePrintController() = default;

HRESULT CQRCodePrintController::BindPrinterLibrary(HMODULE library)
{
    // Every entry is cleared first, so a rebind that fails partway keeps no addresses from an
    // earlier module.
    for (FARPROC& function : m_functions)
        function = nullptr;
    for (int i = 0; i < FunctionCount; ++i) {
        const FARPROC function = library ? GetProcAddress(library, pplb::kFunctionNames[i]) : nullptr;
        if (!function) {
            // The ASCII export name is widened byte by byte for the assertion log.
            const std::wstring name(pplb::kFunctionNames[i], pplb::kFunctionNames[i] + strlen(pplb::kFunctionNames[i]));
            OMBI_ASSERT_OUT(kSource, L"function", name.c_str());
            return E_FAIL;
        }
        m_functions[i] = function;
    }
    return S_OK;
}

FARPROC CQRCodePrintController::BoundFunction(int index) const
{
    // An index out of range gives null instead of reading past the array.
    return index >= 0 && index < FunctionCount ? m_functions[index] : nullptr;
}

bool CQRCodePrintController::PrintingPathBound() const
{
    // These are the 14 functions that PrintImages and its helpers call. A failed bind can leave
    // later functions unbound, and printing still needs only these.
    const int used[] = {Index_B_Get_DLL_Version, Index_B_GetUSBBufferLen, Index_B_EnumUSB,
                        Index_B_GetUSBDeviceInfo, Index_B_CreatePrn, Index_B_Set_DebugDialog,
                        Index_B_Set_Originpoint, Index_B_Select_Option, Index_B_Set_Darkness,
                        Index_B_Set_Labwidth, Index_B_Del_Pcx, Index_B_Get_Graphic_ColorBMP_HBitmap,
                        Index_B_Print_Out, Index_B_ClosePrn};
    for (int index : used) {
        if (!m_functions[index])
            return false;
    }
    return true;
}

HRESULT CQRCodePrintController::PrintImages(const std::vector<std::wstring>& files, int copies, int* errorCode,
                                            int* labelsPrinted)
{
    // Null out-pointers are pointed at locals, so the code below can write through them without
    // checking.
    int unusedError = 0;
    int unusedCount = 0;
    if (!errorCode)
        errorCode = &unusedError;
    if (!labelsPrinted)
        labelsPrinted = &unusedCount;
    *labelsPrinted = 0;
    if (!PrintingPathBound()) {
        XLog(64, L"打印机库未加载，无法打印");
        *errorCode = -1;
        return E_FAIL;
    }
    if (files.empty() || copies < 1 || copies > kMaxCopies) {
        XLog(64, L"打印参数无效：图片%u张，份数%d", static_cast<unsigned>(files.size()), copies);
        *errorCode = -1;
        return E_INVALIDARG;
    }
    // The session lasts for the whole job, covering both CheckImages and each PlaceImage.
    tessvane::GdiplusSession gdiplus;
    // A label sent to the printer cannot be taken back: an image that would stop the job half-way
    // stops it before anything is printed.
    const HRESULT checked = CheckImages(files);
    if (FAILED(checked)) {
        *errorCode = -1;
        return checked;
    }
    // OpenPrinter sets *errorCode itself. Nothing was opened yet, so there is nothing to close
    // here.
    if (!OpenPrinter(errorCode)) {
        XLog(64, L"打开打印机失败");
        OMBI_ASSERT_OUT(kSource, L"opened", L"");
        return E_FAIL;
    }
    if (!SetUpLabel())
        return FailPrinting(E_FAIL, errorCode);

    // Five files print as three labels: pairs (0,1) and (2,3), then file 4 alone on the left.
    for (size_t i = 0; i < files.size(); i += 2) {
        // This runs before each label with the pattern "*". A failure closes the printer before
        // anything of this label is placed.
        if (!Succeeded("B_Del_Pcx", PPLB_CALL(B_Del_Pcx)("*")))
            return FailPrinting(E_FAIL, errorCode);
        // Each image is decoded a second time here. CheckImages already proved it loads, but a
        // failure is still handled.
        HRESULT result = PlaceImage(files[i], kLeftImageX, "bb1");
        if (SUCCEEDED(result) && i + 1 < files.size())
            result = PlaceImage(files[i + 1], kRightImageX, "bb2");
        if (FAILED(result))
            return FailPrinting(result, errorCode);
        if (!Succeeded("B_Print_Out", PPLB_CALL(B_Print_Out)(copies)))
            return FailPrinting(E_FAIL, errorCode);
        // The count rises only after B_Print_Out succeeds, so after a failure it holds the labels
        // that were accepted.
        ++*labelsPrinted;
    }
    // The close result is ignored, so the job succeeds once every label went out.
    PPLB_CALL(B_ClosePrn)();
    return S_OK;
}

HRESULT CQRCodePrintController::CheckImages(const std::vector<std::wstring>& files)
{
    // Each bitmap is freed at the end of its iteration, so only one decoded image is held at a
    // time.
    for (const std::wstring& file : files) {
        tessvane::ScopedBitmap bitmap;
        const HRESULT loaded = LoadJobImage(file, bitmap);
        if (FAILED(loaded))
            return loaded;
    }
    return S_OK;
}

HRESULT CQRCodePrintController::LoadJobImage(const std::wstring& file, tessvane::ScopedBitmap& bitmap)
{
    // NotLoaded and NoHandle both lead to kImageNotPrintable. Only TooLarge gets a result of its
    // own.
    switch (tessvane::LoadLabelImage(file, kMaxImagePixels, bitmap)) {
    case tessvane::LabelImageResult::Loaded:
        return S_OK;
    case tessvane::LabelImageResult::TooLarge:
        XLog(64, L"二维码图片尺寸过大：%s", file.c_str());
        OMBI_ASSERT_OUT(kSource, L"size", file.c_str());
        return kImageTooLarge;
    case tessvane::LabelImageResult::NotLoaded:
    case tessvane::LabelImageResult::NoHandle:
        break;
    }
    XLog(64, L"二维码图片无法读取：%s", file.c_str());
    OMBI_ASSERT_OUT(kSource, L"bitmap", file.c_str());
    return kImageNotPrintable;
}

bool CQRCodePrintController::SetUpLabel()
{
    // && stops at the first setting that is refused, and Succeeded names that setting in the log.
    return Succeeded("B_Set_DebugDialog", PPLB_CALL(B_Set_DebugDialog)(0)) &&
           Succeeded("B_Set_Originpoint", PPLB_CALL(B_Set_Originpoint)(0, 0)) &&
           Succeeded("B_Select_Option", PPLB_CALL(B_Select_Option)(1)) &&
           Succeeded("B_Set_Darkness", PPLB_CALL(B_Set_Darkness)(kDarkness)) &&
           Succeeded("B_Set_Labwidth", PPLB_CALL(B_Set_Labwidth)(kLabelWidth));
}

// Finds the first USB printer and opens it; logs what the library reported either way.
bool CQRCodePrintController::OpenPrinter(int* errorCode)
{
    const char* version = PPLB_CALL(B_Get_DLL_Version)(0);
    // The version text may be null, and an empty string is used in its place.
    std::string log = std::string("DLL ") + (version ? version : "") + "\r\n";
    bool opened = false;
    // A buffer length of zero or less is taken to mean that no USB printer is there.
    if (PPLB_CALL(B_GetUSBBufferLen)() <= 0) {
        *errorCode = -1;
    } else {
        char devices[kDeviceTextSize] = {};
        char name[kDeviceTextSize] = {};
        char path[kDeviceTextSize] = {};
        int nameLength = kDeviceTextSize;
        int pathLength = kDeviceTextSize;
        PPLB_CALL(B_EnumUSB)(devices);
        // Device 1 is asked for. The lengths go in as the buffer sizes.
        const bool described = PPLB_CALL(B_GetUSBDeviceInfo)(1, name, &nameLength, path, &pathLength) == 0;
        // The terminators are forced so that a name or path filling its whole buffer still ends
        // before the log copies it.
        name[kDeviceTextSize - 1] = '\0';
        path[kDeviceTextSize - 1] = '\0';
        if (!described || PPLB_CALL(B_CreatePrn)(pplb::kSelectUsbDevice, path) != 0) {
            log += "Open USB fail!";
            *errorCode = -1;
        } else {
            log += std::string("Open USB:\r\nDevice name: ") + name + "\r\nDevice path: " + path;
            opened = true;
        }
    }
    // The library's report is logged whether or not the printer opened.
    XLog(32, L"打印机日志：%s", LogText(log).c_str());
    return opened;
}

// Sends one image as a graphic of the current label.
HRESULT CQRCodePrintController::PlaceImage(const std::wstring& file, int x, const char* graphicName)
{
    tessvane::ScopedBitmap bitmap;
    const HRESULT loaded = LoadJobImage(file, bitmap);
    if (FAILED(loaded))
        return loaded;
    // The image is placed at (x, 0) with the fixed image width and height, under graphicName. bb1
    // and bb2 keep the two images of a label apart.
    const int placed =
        PPLB_CALL(B_Get_Graphic_ColorBMP_HBitmap)(x, 0, kImageWidth, kImageHeight, 0, graphicName, bitmap.Get());
    return Succeeded("B_Get_Graphic_ColorBMP_HBitmap", placed) ? S_OK : E_FAIL;
}

HRESULT CQRCodePrintController::FailPrinting(HRESULT result, int* errorCode)
{
    // The close result is ignored. The caller's HRESULT is returned unchanged, so an image failure
    // keeps its own code.
    PPLB_CALL(B_ClosePrn)();
    *errorCode = -1;
    return result;
}
