// The script of the emulated source: the settings file beside the library, read when the
// application opens the manager. Every key is optional.
//
//   [source]
//   manufacturer=Canon Inc.        ; the identity the source reports
//   product_family=DR
//   product_name=DR-C240
//   supported_caps=0x0101,0x1156   ; CAP_SUPPORTEDCAPS (default: every capability of TwainDefs.h)
//   caps_block_bytes=4             ; the CAP_SUPPORTEDCAPS answer's memory block holds only this many
//                                  ; bytes, whatever its header claims (default: the whole list)
//   duplex=1                       ; the value of CAP_DUPLEX
//   [pages]
//   folder=C:\scans                ; the pages: the folder's *.bmp files in name order
//   count=6                        ; pages to deliver, cycling through the files (default: one each)
//   cancel_at=3                    ; the native transfer of this page (1-based) is cancelled
//   unreadable_info_at=2           ; the image information of this page cannot be read
//   [results]
//   0001.0006.0101=1,10            ; DAT.MSG[.capability] in hex = return code[,condition code]
//   [record]
//   file=C:\calls.txt              ; every triplet received is appended here, one line each
//   threads=1                      ; each line also names the calling thread: " thread=<id>"
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace twain_standin {

struct ForcedResult {
    unsigned short returnCode = 0;
    unsigned short conditionCode = 0;
};

struct SourceSettings {
    std::string manufacturer = "Emulated Scanners";
    std::string productFamily = "Folder scanner";
    std::string productName = "Folder scanner";
    std::vector<unsigned short> supportedCaps;
    int capsBlockBytes = -1;  // -1: the block holds the whole list
    unsigned long duplex = 0;
    std::wstring pageFolder;
    int pageCount = -1;  // -1: one page per file
    int cancelAt = 0;
    int unreadableInfoAt = 0;
    // Keyed "DAT.MSG" or "DAT.MSG.CAP", lower-case hex of four digits each.
    std::map<std::string, ForcedResult> results;
    std::wstring recordFile;
    bool recordThreads = false;
};

// The settings file: the library's path with the extension ".ini".
std::wstring SettingsPath();
SourceSettings ReadSourceSettings();
std::string ResultKey(unsigned short dataType, unsigned short message, int capability = -1);

}  // namespace twain_standin
