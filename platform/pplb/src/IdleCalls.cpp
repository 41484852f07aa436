// The calls the label client binds but never makes. Each answers as the library does for an idle
// printer: nothing to report, nothing sent, and a port other than a USB printer cannot be opened.

#include "pplb/WinPplb.h"

#include "Library.h"

using namespace pplb;

namespace {

// The record of the call cannot fail it.
int Idle(const char* name, int result)
{
    // An exception while reading settings or formatting the record line is swallowed here. The
    // caller still gets the fixed result whether or not the line was written.
    Guarded([&] {
        // The lock serialises the settings read and the append, so lines from calls on different
        // threads do not interleave in the record file.
        LibraryLock lock;
        // The arguments are never recorded; a line reads, for example, "B_Set_Speed(...) = 0".
        RecordCall("%s(...) = %d", name, result);
    });
    return result;
}

}  // namespace

extern "C" {

// Answers success without looking at the open job. Nothing reaches the stream, even when a printer
// is open.
int WINAPI B_Bar2d_Maxi(int x, int y, int mode, int symbolNumber, int symbolCount, LPCSTR data)
{
    return Idle("B_Bar2d_Maxi", 0);
}

int WINAPI B_Bar2d_PDF417(int x, int y, int width, int height, int columns, int rows, int security, int rotation,
                          LPCSTR data)
{
    return Idle("B_Bar2d_PDF417", 0);
}

int WINAPI B_Bar2d_PDF417_N(int x, int y, int width, int height, LPCSTR options, LPCSTR data)
{
    return Idle("B_Bar2d_PDF417_N", 0);
}

int WINAPI B_Bar2d_DataMatrix(int x, int y, int rotation, int size, int columns, int rows, LPCSTR data)
{
    return Idle("B_Bar2d_DataMatrix", 0);
}

int WINAPI B_Del_Form(LPCSTR name)
{
    return Idle("B_Del_Form", 0);
}

int WINAPI B_Draw_Box(int x, int y, int thickness, int right, int bottom)
{
    return Idle("B_Draw_Box", 0);
}

int WINAPI B_Draw_Line(int mode, int x, int y, int width, int height)
{
    return Idle("B_Draw_Line", 0);
}

int WINAPI B_Error_Reporting(int option)
{
    return Idle("B_Error_Reporting", 0);
}

// Answers 100 rather than 0, and the record shows "= 100".
int WINAPI B_Get_DLL_VersionA(int details)
{
    return Idle("B_Get_DLL_VersionA", 100);
}

int WINAPI B_Get_Graphic_ColorBMP(int x, int y, LPCSTR fileName)
{
    return Idle("B_Get_Graphic_ColorBMP", 0);
}

int WINAPI B_Get_Graphic_ColorBMPEx(int x, int y, int width, int height, int rotation, LPCSTR name, LPCSTR fileName)
{
    return Idle("B_Get_Graphic_ColorBMPEx", 0);
}

int WINAPI B_Get_Pcx(int x, int y, LPCSTR fileName)
{
    return Idle("B_Get_Pcx", 0);
}

int WINAPI B_Initial_Setting(int type, LPCSTR source)
{
    return Idle("B_Initial_Setting", 0);
}

int WINAPI B_WriteData(int immediate, LPBYTE data, DWORD length)
{
    return Idle("B_WriteData", 0);
}

// B_ReadData answers a byte count, so 0 means nothing was read; the buffer is left untouched.
int WINAPI B_ReadData(LPBYTE buffer, DWORD length, DWORD timeout)
{
    return Idle("B_ReadData", 0);
}

int WINAPI B_Load_Pcx(int x, int y, LPCSTR name)
{
    return Idle("B_Load_Pcx", 0);
}

int WINAPI B_Open_ChineseFont(LPCSTR path)
{
    return Idle("B_Open_ChineseFont", 0);
}

int WINAPI B_Print_Form(int copies, int sets, LPCSTR form, LPCSTR variables)
{
    return Idle("B_Print_Form", 0);
}

int WINAPI B_Print_MCopy(int labels, int copies)
{
    return Idle("B_Print_MCopy", 0);
}

int WINAPI B_Prn_Barcode(int x, int y, int rotation, LPCSTR type, int narrow, int wide, int height, int readable,
                         LPCSTR data)
{
    return Idle("B_Prn_Barcode", 0);
}

// The void export discards Idle's result; the record still shows "= 0".
void WINAPI B_Prn_Configuration(void)
{
    Idle("B_Prn_Configuration", 0);
}

int WINAPI B_Prn_Text(int x, int y, int rotation, int font, int widthScale, int heightScale, int reverse, LPCSTR data)
{
    return Idle("B_Prn_Text", 0);
}

int WINAPI B_Prn_Text_Chinese(int x, int y, int size, LPCSTR data, int mode)
{
    return Idle("B_Prn_Text_Chinese", 0);
}

int WINAPI B_Prn_Text_TrueType(int x, int y, int height, LPCSTR face, int rotation, int weight, int italic,
                               int underline, int strikeout, LPCSTR id, LPCSTR data)
{
    return Idle("B_Prn_Text_TrueType", 0);
}

int WINAPI B_Prn_Text_TrueType_W(int x, int y, int height, int width, LPCSTR face, int rotation, int weight, int italic,
                                 int underline, int strikeout, LPCSTR id, LPCSTR data)
{
    return Idle("B_Prn_Text_TrueType_W", 0);
}

int WINAPI B_Select_Option2(int option, int value)
{
    return Idle("B_Select_Option2", 0);
}

int WINAPI B_Select_Symbol(int bits, int symbolSet, int country)
{
    return Idle("B_Select_Symbol", 0);
}

int WINAPI B_Select_Symbol2(int bits, LPCSTR symbolSet, int country)
{
    return Idle("B_Select_Symbol2", 0);
}

int WINAPI B_Set_Backfeed(int option)
{
    return Idle("B_Set_Backfeed", 0);
}

int WINAPI B_Set_Backfeed_Offset(int offset)
{
    return Idle("B_Set_Backfeed_Offset", 0);
}

int WINAPI B_Set_CutPeel_Offset(int offset)
{
    return Idle("B_Set_CutPeel_Offset", 0);
}

int WINAPI B_Set_BMPSave(int save, LPCSTR path)
{
    return Idle("B_Set_BMPSave", 0);
}

int WINAPI B_Set_Direction(int direction)
{
    return Idle("B_Set_Direction", 0);
}

int WINAPI B_Set_Form(LPCSTR form)
{
    return Idle("B_Set_Form", 0);
}

int WINAPI B_Set_Labgap(int length, int gap)
{
    return Idle("B_Set_Labgap", 0);
}

int WINAPI B_Set_Prncomport(int baud, int parity, int dataBits, int stopBits)
{
    return Idle("B_Set_Prncomport", 0);
}

int WINAPI B_Set_Prncomport_PC(int baud, int parity, int dataBits, int stopBits)
{
    return Idle("B_Set_Prncomport_PC", 0);
}

int WINAPI B_Set_Speed(int speed)
{
    return Idle("B_Set_Speed", 0);
}

int WINAPI B_Set_ProcessDlg(int show)
{
    return Idle("B_Set_ProcessDlg", 0);
}

int WINAPI B_Set_ErrorDlg(int show)
{
    return Idle("B_Set_ErrorDlg", 0);
}

int WINAPI B_ResetPrinter(void)
{
    return Idle("B_ResetPrinter", 0);
}

int WINAPI B_GetPrinterResponse(LPSTR buffer, int length)
{
    // The buffer is emptied only when there is room for the terminator. A caller that prints it
    // sees an empty string, matching the count of 0 response bytes.
    if (buffer && length > 0)
        buffer[0] = '\0';
    return Idle("B_GetPrinterResponse", 0);
}

int WINAPI B_TFeedMode(int mode)
{
    return Idle("B_TFeedMode", 0);
}

int WINAPI B_TFeedTest(void)
{
    return Idle("B_TFeedTest", 0);
}

int WINAPI B_CreatePort(int type, int port, LPCSTR name)
{
    // Every port type answers kCannotOpen and the current job is left as it was. Only B_CreatePrn
    // and B_CreateUSBPort ever open a job.
    return Idle("B_CreatePort", kCannotOpen);
}

int WINAPI B_Execute_Form(LPCSTR form, LPCSTR variables)
{
    return Idle("B_Execute_Form", 0);
}

int WINAPI B_Bar2d_QR(int x, int y, int model, int scale, int errorLevel, int inputMode, int rotation, int encoding,
                      LPCSTR data)
{
    return Idle("B_Bar2d_QR", 0);
}

int WINAPI B_GetNetPrinterBufferLen(void)
{
    // A length of 0 tells callers there are no network printers to list.
    return Idle("B_GetNetPrinterBufferLen", 0);
}

int WINAPI B_EnumNetPrinter(LPSTR buffer)
{
    // A non-null buffer gets a single zero byte, an empty list; the count answered is 0 printers.
    if (buffer)
        buffer[0] = '\0';
    return Idle("B_EnumNetPrinter", 0);
}

int WINAPI B_CreateNetPort(int index)
{
    // Like B_CreatePort, this never opens anything and does not close a job that is already open.
    return Idle("B_CreateNetPort", kCannotOpen);
}

int WINAPI B_Prn_Text_TrueType_Uni(int x, int y, int height, LPCSTR face, int rotation, int weight, int italic,
                                   int underline, int strikeout, LPCSTR id, LPCWSTR data, int format)
{
    return Idle("B_Prn_Text_TrueType_Uni", 0);
}

int WINAPI B_Prn_Text_TrueType_UniB(int x, int y, int height, LPCSTR face, int rotation, int weight, int italic,
                                    int underline, int strikeout, LPCSTR id, LPCWSTR data, int format)
{
    return Idle("B_Prn_Text_TrueType_UniB", 0);
}

int WINAPI B_Set_EncryptionKey(LPCSTR key)
{
    return Idle("B_Set_EncryptionKey", 0);
}

int WINAPI B_Check_EncryptionKey(LPCSTR key, LPCSTR encrypted, int length)
{
    // No key ever checks out: every call answers kBadArgument.
    return Idle("B_Check_EncryptionKey", kBadArgument);
}

}  // extern "C"
