// The calls a label job makes: finding the USB printers, opening one, the label settings, the
// graphics and the print command. Each turns into commands of the job's stream (see SpoolJob.h).

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "pplb/WinPplb.h"

#include "Library.h"
#include "MonoGraphic.h"
#include "PrinterSettings.h"
#include "SpoolJob.h"

using namespace pplb;

namespace {

// B_EnumUSB never copies more than this many bytes; a longer list is cut to fit.
const int kEnumBufferSize = 128;  // what callers of B_EnumUSB provide
const int kMaxDots = 10000;
const int kMaxCopies = 9999;
// Graphic names longer than this are refused, along with empty ones.
const size_t kMaxGraphicName = 16;

std::string Format(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = _vsnprintf(text, sizeof(text) - 1, format, arguments);
    va_end(arguments);
    text[sizeof(text) - 1] = '\0';
    // _vsnprintf answers -1 when the text does not fit in 255 characters, and that gives an empty
    // string rather than a cut one.
    return length < 0 ? std::string() : std::string(text);
}

// The device names one after another, each ending in a zero byte, and a final zero byte.
std::string DeviceList(const PrinterSettings& settings)
{
    // For devices "A" and "B" the list is "A\0B\0\0", 5 bytes. With no devices it stays empty, so
    // B_GetUSBBufferLen answers 0.
    std::string list;
    for (const UsbDevice& device : settings.devices) {
        list += device.name;
        list += '\0';
    }
    if (!list.empty())
        list += '\0';
    return list;
}

// Names end up between quotes in the stream: no quote, no line break, no control character.
bool IsGraphicName(const char* name, bool wildcard)
{
    if (!name || !*name || strlen(name) > kMaxGraphicName)
        return false;
    // A lone "*" is accepted only where the caller allows it, as B_Del_Pcx does. Otherwise "*"
    // anywhere in a name refuses it.
    if (wildcard && strcmp(name, "*") == 0)
        return true;
    for (const char* at = name; *at; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == '"' || c == '*' || c == 0x7f)
            return false;
    }
    return true;
}

std::wstring AnsiToWide(const char* text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The length counts the terminator. A result of 1 (empty text) or 0 (failed conversion) both
    // give an empty string.
    if (length <= 1)
        return std::wstring();
    std::wstring out(length - 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], length);
    return out;
}

// Whether the device of the open job refuses graphics; only under the lock.
bool g_refusesGraphics = false;

int OpenUsbDevice(const PrinterSettings& settings, const UsbDevice& device)
{
    // Checked before the spool job is created, so a refusing device leaves no job; callers have
    // already closed the previous one.
    if (device.refusesOpen)
        return kCannotOpen;
    SpoolJob* job = SpoolJob::CreateInFolder(settings.spoolFolder);
    if (!job)
        return kCannotOpen;
    // The write limit is set before the job becomes current, so no command can reach it unlimited.
    job->SetWriteLimit(device.writeLimit);
    CurrentJob().reset(job);
    // This flag is set anew at each open, and print-file jobs clear it. It is not cleared on
    // close, but every graphics call checks for an open job first.
    g_refusesGraphics = device.refusesGraphics;
    return 0;
}

// Writes one command line to the open job.
int Command(const std::string& line)
{
    SpoolJob* job = CurrentJob().get();
    if (!job)
        return kNotOpen;
    // With no job open this answers kNotOpen, so argument-checked calls that pass their checks
    // still fail before a printer is opened.
    return job->WriteLine(line) ? 0 : kWriteFailed;
}

// The bitmap as the printer's dots: 0, kBadGraphic, or kNoMemory when its copy cannot get memory.
int ReduceGraphic(HBITMAP bitmap, int width, int height, std::string& rows)
{
    try {
        // Only std::bad_alloc, including the one thrown for exceeding memoryLimit, becomes
        // kNoMemory here. Any other exception reaches the caller's Guarded.
        return ReduceToDots(bitmap, width, height, ReadPrinterSettings().memoryLimit, rows) ? 0 : kBadGraphic;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

}  // namespace

extern "C" {

LPSTR WINAPI B_Get_DLL_Version(int details)
{
    static char s_version[] = "WINPPLB 1.0.0.0 (emulated printers)";
    // The version string doubles as the failure value, so callers always get it back even if
    // recording throws.
    return Guarded(s_version, [&] {
        LibraryLock lock;
        RecordCall("B_Get_DLL_Version(%d) = %s", details, Quoted(s_version).c_str());
        return s_version;
    });
}

int WINAPI B_GetUSBBufferLen(void)
{
    return Guarded(0, [&] {
        LibraryLock lock;
        // The length counts the final zero byte and comes from the same DeviceList that B_EnumUSB
        // copies. A buffer of this size therefore holds the whole list whenever it is 128 bytes or
        // less.
        const int length = static_cast<int>(DeviceList(ReadPrinterSettings()).size());
        RecordCall("B_GetUSBBufferLen() = %d", length);
        return length;
    });
}

int WINAPI B_EnumUSB(LPSTR buffer)
{
    return Guarded(0, [&] {
        LibraryLock lock;
        const PrinterSettings settings = ReadPrinterSettings();
        // The count is the number of configured devices, even when the copied list is cut short. A
        // null buffer answers 0.
        const int count = buffer ? static_cast<int>(settings.devices.size()) : 0;
        if (buffer) {
            std::string list = DeviceList(settings);
            // After cutting to 128 bytes, the last two become zeros, so the cut list still ends
            // with a name terminator and a list terminator. A name cut in the middle comes back
            // shortened.
            if (list.size() > static_cast<size_t>(kEnumBufferSize)) {
                list.resize(kEnumBufferSize);
                list[kEnumBufferSize - 2] = list[kEnumBufferSize - 1] = '\0';
            }
            // With no devices the buffer gets a single zero byte, an empty list.
            if (list.empty())
                buffer[0] = '\0';
            else
                memcpy(buffer, list.data(), list.size());
        }
        RecordCall("B_EnumUSB(buffer) = %d", count);
        return count;
    });
}

int WINAPI B_GetUSBDeviceInfo(int port, LPSTR name, int* nameLength, LPSTR path, int* pathLength)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        const PrinterSettings settings = ReadPrinterSettings();
        int result = 0;
        // Ports are numbered from 1, so port 1 is the first configured device.
        if (port < 1 || port > static_cast<int>(settings.devices.size())) {
            result = kBadArgument;
        } else {
            const UsbDevice& device = settings.devices[port - 1];
            auto copy = [](const std::string& text, LPSTR out, int* length) {
                if (!out || !length || *length <= 0)
                    return;
                // n is the smaller of the text length and *length - 1. For example, a 20-character
                // name with *length 8 copies 7 characters plus the terminator and sets *length to
                // 7. A null pointer or non-positive length leaves both untouched.
                const int n = static_cast<int>(text.size()) < *length - 1 ? static_cast<int>(text.size()) : *length - 1;
                memcpy(out, text.data(), n);
                out[n] = '\0';
                *length = n;
            };
            copy(device.name, name, nameLength);
            copy(device.path, path, pathLength);
        }
        // The name and path are quoted only on success. Otherwise the record shows the words
        // "name" and "path", and -1 for a null length pointer.
        RecordCall("B_GetUSBDeviceInfo(%d, %s, %d, %s, %d) = %d", port,
                   result == 0 && name ? Quoted(name).c_str() : "name", nameLength ? *nameLength : -1,
                   result == 0 && path ? Quoted(path).c_str() : "path", pathLength ? *pathLength : -1, result);
        return result;
    });
}

int WINAPI B_CreatePrn(int selection, LPCSTR name)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // Any open job is closed first, so a failed open leaves no printer open.
        CurrentJob().reset();
        int result = kCannotOpen;
        if (selection == kSelectUsbDevice && name) {
            const PrinterSettings settings = ReadPrinterSettings();
            for (const UsbDevice& device : settings.devices) {
                if (lstrcmpiA(device.path.c_str(), name) == 0) {
                    result = OpenUsbDevice(settings, device);
                    break;
                }
            }
        } else if (selection == kSelectPrintFile && name && *name) {
            // An empty name would become an empty wide path, so the print-file branch requires at
            // least one character.
            SpoolJob* job = SpoolJob::CreateAt(AnsiToWide(name));
            if (job) {
                CurrentJob().reset(job);
                // Jobs written to a file never refuse graphics, whatever the previously open
                // device set.
                g_refusesGraphics = false;
                result = 0;
            }
        }
        RecordCall("B_CreatePrn(%d, %s) = %d", selection, Quoted(name).c_str(), result);
        return result;
    });
}

int WINAPI B_CreateUSBPort(int port)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // As with B_CreatePrn, the old job is closed before the port is checked, so an
        // out-of-range port leaves nothing open.
        CurrentJob().reset();
        const PrinterSettings settings = ReadPrinterSettings();
        int result = kCannotOpen;
        if (port >= 1 && port <= static_cast<int>(settings.devices.size()))
            result = OpenUsbDevice(settings, settings.devices[port - 1]);
        RecordCall("B_CreateUSBPort(%d) = %d", port, result);
        return result;
    });
}

void WINAPI B_ClosePrn(void)
{
    Guarded([&] {
        LibraryLock lock;
        CurrentJob().reset();
        RecordCall("B_ClosePrn()");
    });
}

int WINAPI B_Set_DebugDialog(int show)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // Only recorded: nothing is sent, and it succeeds even with no printer open.
        RecordCall("B_Set_DebugDialog(%d) = 0", show);
        return 0;
    });
}

int WINAPI B_Set_Originpoint(int x, int y)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        const int result =
            (x < 0 || y < 0 || x > kMaxDots || y > kMaxDots) ? kBadArgument : Command(Format("R%d,%d", x, y));
        RecordCall("B_Set_Originpoint(%d, %d) = %d", x, y, result);
        return result;
    });
}

int WINAPI B_Select_Option(int option)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        const int result = (option < 0 || option > 99) ? kBadArgument : Command(Format("O%d", option));
        RecordCall("B_Select_Option(%d) = %d", option, result);
        return result;
    });
}

int WINAPI B_Set_Darkness(int darkness)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // Darkness 0..15 becomes "D<n>", for example "D8"; anything else is refused without
        // writing.
        const int result = (darkness < 0 || darkness > 15) ? kBadArgument : Command(Format("D%d", darkness));
        RecordCall("B_Set_Darkness(%d) = %d", darkness, result);
        return result;
    });
}

int WINAPI B_Set_Labwidth(int width)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // The width must be 1..10000 dots and becomes "q<width>".
        const int result = (width <= 0 || width > kMaxDots) ? kBadArgument : Command(Format("q%d", width));
        RecordCall("B_Set_Labwidth(%d) = %d", width, result);
        return result;
    });
}

int WINAPI B_Del_Pcx(LPCSTR name)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // The name goes between quotes in "GK", which is why IsGraphicName forbids quotes and
        // control characters in it.
        const int result = IsGraphicName(name, true) ? Command(Format("GK\"%s\"", name)) : kBadArgument;
        RecordCall("B_Del_Pcx(%s) = %d", Quoted(name).c_str(), result);
        return result;
    });
}

int WINAPI B_Get_Graphic_ColorBMP_HBitmap(int x, int y, int width, int height, int rotation, LPCSTR name,
                                           HBITMAP bitmap)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        int result = 0;
        std::string rows;
        BITMAP info = {};
        // The bitmap's size is read only for the record line. It stays 0 x 0 for a null or
        // unreadable handle.
        if (bitmap)
            GetObjectW(bitmap, sizeof(info), &info);
        // The checks run in this order: arguments (only rotation 0), then an open job, then a
        // refusing device, then the reduction. The first failure decides the result.
        if (x < 0 || y < 0 || x > kMaxDots || y > kMaxDots || width <= 0 || height <= 0 || width > kMaxDots ||
            height > kMaxDots || rotation != 0 || !IsGraphicName(name, false))
            result = kBadArgument;
        else if (!CurrentJob())
            result = kNotOpen;
        else if (g_refusesGraphics)
            result = kBadGraphic;
        else
            result = ReduceGraphic(bitmap, width, height, rows);
        // Writes a "GM" header with the name and dot size, then height x (width + 7) / 8 raw
        // bytes, then CR LF, then "GG" placing the graphic at x,y. For example, 20 x 2 dots sends
        // 6 bytes. A failure midway leaves the earlier parts in the stream.
        if (result == 0 && (Command(Format("GM\"%s\",%d,%d", name, width, height)) != 0 ||
                            !CurrentJob()->WriteBytes(rows.data(), rows.size()) ||
                            !CurrentJob()->WriteBytes("\r\n", 2) || Command(Format("GG%d,%d,\"%s\"", x, y, name)) != 0))
            result = kWriteFailed;
        RecordCall("B_Get_Graphic_ColorBMP_HBitmap(%d, %d, %d, %d, %d, %s, bitmap %ldx%ld) = %d", x, y, width, height,
                   rotation, Quoted(name).c_str(), info.bmWidth, info.bmHeight, result);
        return result;
    });
}

int WINAPI B_Print_Out(int copies)
{
    return Guarded(kNoMemory, [&] {
        LibraryLock lock;
        // Copies 1..9999 become "P<copies>"; 0 or a negative number is refused.
        const int result = (copies < 1 || copies > kMaxCopies) ? kBadArgument : Command(Format("P%d", copies));
        RecordCall("B_Print_Out(%d) = %d", copies, result);
        return result;
    });
}

}  // extern "C"
