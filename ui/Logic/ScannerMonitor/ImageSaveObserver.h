// How the folder monitor (and the folder import behind it) hands images to the controller.
#pragma once

#include <windows.h>

#include <string>

// One image: a new file of the scan folder, or the end of a scan (end set, no path).
struct ImageSaveRecord {
    std::wstring path;
    int code = 0;
    bool end = false;
};

class IImageSaveObserver {
public:
    virtual ~IImageSaveObserver() = default;
    virtual HRESULT OnImageSaved(const ImageSaveRecord& record) = 0;
};
