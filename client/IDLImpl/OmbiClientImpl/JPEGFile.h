// The completeness test of a scanned JPEG file: the scanner's software may still be writing it.
#pragma once

#include <windows.h>

class CJPEGFile {
public:
    CJPEGFile() = default;
    virtual ~CJPEGFile() = default;

    // S_OK when the file starts with the start-of-image marker FF D8 and ends with the
    // end-of-image marker FF D9, else E_FAIL (also for a file that cannot be opened).
    HRESULT Check(const char* path);
};
