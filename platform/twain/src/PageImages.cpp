/*
 * Collects a folder's bitmap files and turns one of them, picked by page index, into a packed
 * device-independent bitmap in memory. Load fills the sorted list of full paths, and ReadDib does
 * the reading and checking that both ImageInfo and Dib rely on. ImageInfo reports size, resolution
 * and pixel layout, while Dib copies the same bytes into a new global block. Every call reads the
 * file again; nothing is kept between calls but the list.
 */
#include "PageImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace twain_standin {

void PageImages::Load(const std::wstring& folder)
{
    m_files.clear();
    // An empty folder leaves the list empty, so every later page request fails.
    if (folder.empty())
        return;
    std::wstring base = folder;
    // A separator is added so the pattern and the found names can be appended: "C:\scans" becomes
    // "C:\scans\".
    if (base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // Directories matching the pattern are skipped.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            m_files.push_back(base + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // All paths share the base, so this orders them by file name, compared code unit by code unit:
    // "p10.bmp" comes before "p2.bmp".
    std::sort(m_files.begin(), m_files.end());
}

bool PageImages::ReadDib(size_t page, std::vector<BYTE>* dib) const
{
    if (m_files.empty())
        return false;
    // The index cycles through the files: with 3 files, page 4 reads index 1, the second file.
    HANDLE file = CreateFileW(m_files[page % m_files.size()].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<BYTE> bytes;
    LARGE_INTEGER size = {};
    // The file must be larger than both headers together, so the header copy below always has
    // bytes to read, and under 256 MiB so its size fits the single DWORD read.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > static_cast<LONGLONG>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) &&
              size.QuadPart < (256 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    CloseHandle(file);
    if (!ok || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    // The packed DIB is everything after the file header; the file header's offset to the bits is
    // not used.
    dib->assign(bytes.begin() + sizeof(BITMAPFILEHEADER), bytes.end());
    BITMAPINFOHEADER header;
    memcpy(&header, dib->data(), sizeof(header));
    // Any nonzero height passes, since a negative height marks rows stored top-down.
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && header.biHeight != 0;
}

bool PageImages::ImageInfo(size_t page, TW_IMAGEINFO* info) const
{
    std::vector<BYTE> dib;
    if (!ReadDib(page, &dib))
        return false;
    BITMAPINFOHEADER header;
    memcpy(&header, dib.data(), sizeof(header));
    memset(info, 0, sizeof(*info));
    // Pixels per metre times 0.0254 gives dots per inch: 7874 × 0.0254 rounds to 200, 2835 to 72.
    // Only the whole part of each resolution is set; the fraction stays zero from the memset.
    const LONG perMeter = header.biXPelsPerMeter > 0 ? header.biXPelsPerMeter : 7874;  // 200 dpi
    const TW_INT16 dpi = static_cast<TW_INT16>(std::lround(perMeter * 0.0254));
    info->XResolution.Whole = dpi;
    info->YResolution.Whole = dpi;
    info->ImageWidth = header.biWidth;
    // The reported length is always positive, whichever way the rows are stored.
    info->ImageLength = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    info->BitsPerPixel = static_cast<TW_INT16>(header.biBitCount);
    // 24 and 32 bits both report three 8-bit samples; below 24, one sample of the bit count,
    // black-and-white for 1 bit and gray otherwise, palette images included.
    if (header.biBitCount >= 24) {
        info->SamplesPerPixel = 3;
        for (int i = 0; i < 3; ++i)
            info->BitsPerSample[i] = 8;
        info->PixelType = TWPT_RGB;
    } else {
        info->SamplesPerPixel = 1;
        info->BitsPerSample[0] = static_cast<TW_INT16>(header.biBitCount);
        info->PixelType = header.biBitCount == 1 ? TWPT_BW : TWPT_GRAY;
    }
    return true;
}

HGLOBAL PageImages::Dib(size_t page) const
{
    std::vector<BYTE> dib;
    if (!ReadDib(page, &dib))
        return nullptr;
    // GHND gives movable, zeroed memory; the block passes to the caller, and a failed allocation
    // returns null like a failed read.
    HGLOBAL memory = GlobalAlloc(GHND, dib.size());
    if (!memory)
        return nullptr;
    void* target = GlobalLock(memory);
    memcpy(target, dib.data(), dib.size());
    GlobalUnlock(memory);
    return memory;
}

}  // namespace twain_standin
