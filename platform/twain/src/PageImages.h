// The pages of the emulated source: the *.bmp files of a folder, in name order, handed out as
// device-independent bitmaps in global memory (the native transfer's format).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <twain/TwainDefs.h>

namespace twain_standin {

class PageImages {
public:
    void Load(const std::wstring& folder);
    size_t FileCount() const { return m_files.size(); }
    // Page index (0-based) cycles through the files. False when there is no file or it is no
    // readable bitmap.
    bool ImageInfo(size_t page, TW_IMAGEINFO* info) const;
    // A new global memory block holding BITMAPINFOHEADER, colour table and bits; the caller frees
    // it with GlobalFree. Null on failure.
    HGLOBAL Dib(size_t page) const;

private:
    bool ReadDib(size_t page, std::vector<BYTE>* dib) const;

    std::vector<std::wstring> m_files;
};

}  // namespace twain_standin
