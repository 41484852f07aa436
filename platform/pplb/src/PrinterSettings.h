// The emulated printers and the spool folder, from the settings file beside the library
// ("<library name>.ini"). Read afresh on every enumeration and open, so a test can change them
// between jobs.
//
//   [printer]
//   usb_devices=1        ; USB printers attached (0: none)
//   spool_folder=spool   ; where each job's command stream goes; relative to the library's folder
//   call_record=         ; when set, every call is appended to this file (same base folder)
//   memory_limit=        ; the bytes the library may take to copy one graphic; a graphic that
//                        ; needs more fails to get its memory, as in a process short of it
//                        ; (absent: no limit but the process's own)
//   [usb1]               ; one section per device, usb1 .. usbN
//   name=USB Label Printer
//   path=\\?\usb#vid_0000&pid_0001#...
//   refuses_open=0       ; 1: the device is listed but B_CreatePrn fails
//   refuses_graphics=0   ; 1: the device opens but refuses every graphic
//   write_limit=         ; the bytes a job's stream takes before every later write fails, as on a
//                        ; full or read-only spool folder (0: none; absent: no limit)
#pragma once

#include <string>
#include <vector>

namespace pplb {

struct UsbDevice {
    std::string name;  // ANSI code page, as the narrow calls hand it out
    std::string path;
    bool refusesOpen = false;
    bool refusesGraphics = false;
    long long writeLimit = -1;  // -1: no limit
};

struct PrinterSettings {
    std::vector<UsbDevice> devices;
    std::wstring spoolFolder;   // ends in "\"
    std::wstring callRecord;    // empty: no record
    long long memoryLimit = -1; // -1: no limit
};

PrinterSettings ReadPrinterSettings();

// The library's folder, ending in "\".
std::wstring LibraryFolder();

}  // namespace pplb
