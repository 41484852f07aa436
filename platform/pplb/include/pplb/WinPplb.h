// The label-printer library WINPPLB.DLL as its callers see it: 69 functions, exported under their
// plain names, with the stdcall convention. The label client binds them by name in the order of
// PPLB_FUNCTIONS and keeps a typed pointer per name; the library's own build defines each
// function against the same declaration, so both sides agree on every parameter list.
//
// Results: 0 is success for every int-returning call except the ones that answer a count or a
// length (B_GetUSBBufferLen, B_EnumUSB, B_GetNetPrinterBufferLen, B_EnumNetPrinter,
// B_ReadData, B_GetPrinterResponse).
#pragma once

#include <windows.h>

// X(return type, name, parameter list), in binding order.
#define PPLB_FUNCTIONS(X)                                                                                      \
    X(int, B_Bar2d_Maxi, (int x, int y, int mode, int symbolNumber, int symbolCount, LPCSTR data))              \
    X(int, B_Bar2d_PDF417, (int x, int y, int width, int height, int columns, int rows, int security,          \
                            int rotation, LPCSTR data))                                                        \
    X(int, B_Bar2d_PDF417_N, (int x, int y, int width, int height, LPCSTR options, LPCSTR data))               \
    X(int, B_Bar2d_DataMatrix, (int x, int y, int rotation, int size, int columns, int rows, LPCSTR data))     \
    X(void, B_ClosePrn, (void))                                                                                \
    X(int, B_CreatePrn, (int selection, LPCSTR name))                                                          \
    X(int, B_Del_Form, (LPCSTR name))                                                                          \
    X(int, B_Del_Pcx, (LPCSTR name))                                                                           \
    X(int, B_Draw_Box, (int x, int y, int thickness, int right, int bottom))                                   \
    X(int, B_Draw_Line, (int mode, int x, int y, int width, int height))                                       \
    X(int, B_Error_Reporting, (int option))                                                                    \
    X(LPSTR, B_Get_DLL_Version, (int details))                                                                 \
    X(int, B_Get_DLL_VersionA, (int details))                                                                  \
    X(int, B_Get_Graphic_ColorBMP, (int x, int y, LPCSTR fileName))                                            \
    X(int, B_Get_Graphic_ColorBMPEx, (int x, int y, int width, int height, int rotation, LPCSTR name,          \
                                      LPCSTR fileName))                                                        \
    X(int, B_Get_Graphic_ColorBMP_HBitmap, (int x, int y, int width, int height, int rotation, LPCSTR name,    \
                                            HBITMAP bitmap))                                                   \
    X(int, B_Get_Pcx, (int x, int y, LPCSTR fileName))                                                         \
    X(int, B_Initial_Setting, (int type, LPCSTR source))                                                       \
    X(int, B_WriteData, (int immediate, LPBYTE data, DWORD length))                                            \
    X(int, B_ReadData, (LPBYTE buffer, DWORD length, DWORD timeout))                                           \
    X(int, B_Load_Pcx, (int x, int y, LPCSTR name))                                                            \
    X(int, B_Open_ChineseFont, (LPCSTR path))                                                                  \
    X(int, B_Print_Form, (int copies, int sets, LPCSTR form, LPCSTR variables))                                \
    X(int, B_Print_MCopy, (int labels, int copies))                                                            \
    X(int, B_Print_Out, (int copies))                                                                          \
    X(int, B_Prn_Barcode, (int x, int y, int rotation, LPCSTR type, int narrow, int wide, int height,          \
                           int readable, LPCSTR data))                                                         \
    X(void, B_Prn_Configuration, (void))                                                                       \
    X(int, B_Prn_Text, (int x, int y, int rotation, int font, int widthScale, int heightScale, int reverse,    \
                        LPCSTR data))                                                                          \
    X(int, B_Prn_Text_Chinese, (int x, int y, int size, LPCSTR data, int mode))                                \
    X(int, B_Prn_Text_TrueType, (int x, int y, int height, LPCSTR face, int rotation, int weight, int italic,  \
                                 int underline, int strikeout, LPCSTR id, LPCSTR data))                        \
    X(int, B_Prn_Text_TrueType_W, (int x, int y, int height, int width, LPCSTR face, int rotation, int weight, \
                                   int italic, int underline, int strikeout, LPCSTR id, LPCSTR data))          \
    X(int, B_Select_Option, (int option))                                                                      \
    X(int, B_Select_Option2, (int option, int value))                                                          \
    X(int, B_Select_Symbol, (int bits, int symbolSet, int country))                                            \
    X(int, B_Select_Symbol2, (int bits, LPCSTR symbolSet, int country))                                        \
    X(int, B_Set_Backfeed, (int option))                                                                       \
    X(int, B_Set_Backfeed_Offset, (int offset))                                                                \
    X(int, B_Set_CutPeel_Offset, (int offset))                                                                 \
    X(int, B_Set_BMPSave, (int save, LPCSTR path))                                                             \
    X(int, B_Set_Darkness, (int darkness))                                                                     \
    X(int, B_Set_DebugDialog, (int show))                                                                      \
    X(int, B_Set_Direction, (int direction))                                                                   \
    X(int, B_Set_Form, (LPCSTR form))                                                                          \
    X(int, B_Set_Labgap, (int length, int gap))                                                                \
    X(int, B_Set_Labwidth, (int width))                                                                        \
    X(int, B_Set_Originpoint, (int x, int y))                                                                  \
    X(int, B_Set_Prncomport, (int baud, int parity, int dataBits, int stopBits))                               \
    X(int, B_Set_Prncomport_PC, (int baud, int parity, int dataBits, int stopBits))                            \
    X(int, B_Set_Speed, (int speed))                                                                           \
    X(int, B_Set_ProcessDlg, (int show))                                                                       \
    X(int, B_Set_ErrorDlg, (int show))                                                                         \
    X(int, B_GetUSBBufferLen, (void))                                                                          \
    X(int, B_EnumUSB, (LPSTR buffer))                                                                          \
    X(int, B_CreateUSBPort, (int port))                                                                        \
    X(int, B_ResetPrinter, (void))                                                                             \
    X(int, B_GetPrinterResponse, (LPSTR buffer, int length))                                                   \
    X(int, B_TFeedMode, (int mode))                                                                            \
    X(int, B_TFeedTest, (void))                                                                                \
    X(int, B_CreatePort, (int type, int port, LPCSTR name))                                                    \
    X(int, B_Execute_Form, (LPCSTR form, LPCSTR variables))                                                    \
    X(int, B_Bar2d_QR, (int x, int y, int model, int scale, int errorLevel, int inputMode, int rotation,       \
                        int encoding, LPCSTR data))                                                            \
    X(int, B_GetNetPrinterBufferLen, (void))                                                                   \
    X(int, B_EnumNetPrinter, (LPSTR buffer))                                                                   \
    X(int, B_CreateNetPort, (int index))                                                                       \
    X(int, B_Prn_Text_TrueType_Uni, (int x, int y, int height, LPCSTR face, int rotation, int weight,          \
                                     int italic, int underline, int strikeout, LPCSTR id, LPCWSTR data,        \
                                     int format))                                                              \
    X(int, B_Prn_Text_TrueType_UniB, (int x, int y, int height, LPCSTR face, int rotation, int weight,         \
                                      int italic, int underline, int strikeout, LPCSTR id, LPCWSTR data,       \
                                      int format))                                                             \
    X(int, B_GetUSBDeviceInfo, (int port, LPSTR name, int* nameLength, LPSTR path, int* pathLength))           \
    X(int, B_Set_EncryptionKey, (LPCSTR key))                                                                  \
    X(int, B_Check_EncryptionKey, (LPCSTR key, LPCSTR encrypted, int length))

// The declarations; the library defines them, callers only take their types.
#define PPLB_DECLARE_FUNCTION(type, name, parameters) extern "C" type WINAPI name parameters;
// The declarations are expanded once per entry into extern "C" WINAPI prototypes. The library's
// own source files define each export against these prototypes. A definition whose parameter list
// differs would be a second C-linkage function with the same name, which the compiler rejects, so
// the library cannot drift from what callers bind.
PPLB_FUNCTIONS(PPLB_DECLARE_FUNCTION)
#undef PPLB_DECLARE_FUNCTION

namespace pplb {

// One pointer type per function, e.g. pplb::PFN_B_Print_Out.
#define PPLB_POINTER_TYPE(type, name, parameters) using PFN_##name = type(WINAPI*) parameters;
// Each entry becomes an alias with the export's return type, stdcall convention and exact
// parameters. A client casts the address it looks up by name to PFN_<name> and calls through it.
// With a wrong convention or parameter list on 32-bit, the stack would no longer balance after the
// call.
PPLB_FUNCTIONS(PPLB_POINTER_TYPE)
#undef PPLB_POINTER_TYPE

// The export names in binding order.
#define PPLB_NAME(type, name, parameters) #name,
inline constexpr const char* kFunctionNames[] = {PPLB_FUNCTIONS(PPLB_NAME)};
#undef PPLB_NAME
// The count comes from the array itself, so it always equals the number of entries in
// PPLB_FUNCTIONS.
inline constexpr int kFunctionCount = static_cast<int>(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]));
// Adding or removing an entry without changing this number stops the build, which keeps the list
// and the stated export count together.
static_assert(kFunctionCount == 69, "the library exports 69 functions");

// B_CreatePrn's selections used by the label client.
inline constexpr int kSelectPrintFile = 0;
// With this selection B_CreatePrn compares its name, ignoring case, against each configured
// device's path, not its display name; the first match is opened. With kSelectPrintFile the name
// is instead a file path that the job writes to, and an empty name fails.
inline constexpr int kSelectUsbDevice = 12;

// Error results of the library's calls.
inline constexpr int kNotOpen = 1;        // no printer is open
// Returned for coordinates or sizes outside 0..10000, copies outside 1..9999, graphic names that
// fail the name rules, and a B_GetUSBDeviceInfo port outside 1..device count.
// B_Check_EncryptionKey answers it for every key. Range checks come before the open-job check, so
// a bad argument gives this even when no printer is open.
inline constexpr int kBadArgument = 2;    // an argument is out of range or missing
// B_CreatePrn gives this for an unknown selection, an unmatched path or a null name. It is also
// given for a device whose settings refuse opening, and when the spool job cannot be created.
// B_CreatePort and B_CreateNetPort always answer it.
inline constexpr int kCannotOpen = 3;     // the device or file does not exist or refuses to open
// Given when the job's stream rejects a line. B_Get_Graphic_ColorBMP_HBitmap also gives it when
// any of its four writes fails, even if earlier parts were already written.
inline constexpr int kWriteFailed = 4;    // the command stream could not be written
// Also returned, before the bitmap is read, when the open device's settings mark it as refusing
// graphics.
inline constexpr int kBadGraphic = 5;     // a bitmap could not be read
// Besides a failed bitmap copy (including one over the settings' memory limit), this is the
// failure value most int exports pass to Guarded. Any exception that escapes their body, of
// whatever kind, ends the call with it.
inline constexpr int kNoMemory = 6;       // the library could not get the memory the call needs

}  // namespace pplb
