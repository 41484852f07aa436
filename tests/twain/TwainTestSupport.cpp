/*
 * These helpers support the emulated TWAIN scanner's tests. IsEmulatedTwainManager picks the
 * emulated manager apart from any other by a marker text in its version resource. WriteScannedPage
 * draws a gray-scale or colour answer sheet into a DIB section and writes it out as a BMP file.
 * ScannerScript owns the manager's INI file and its call-record file in the program folder. It
 * deletes both on construction and destruction, so each test starts from no settings.
 * RecordedCalls splits the record the manager writes into lines.
 */
#include "TwainTestSupport.h"

#include <stdio.h>

#include <gtest/gtest.h>

#include "TestFiles.h"

bool IsEmulatedTwainManager(HMODULE library)
{
    // Resource type 16 is RT_VERSION. The lookup is chained so that a failure at any step leaves
    // data null and the result false.
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
    const wchar_t* data = loaded ? static_cast<const wchar_t*>(LockResource(loaded)) : nullptr;
    if (!data)
        return false;
    // The length comes from the resource's byte size in whole wchar_t units. The version block is
    // searched as plain UTF-16 text.
    const std::wstring text(data, SizeofResource(library, found) / sizeof(wchar_t));
    return text.find(L"emulated source") != std::wstring::npos;
}

void WriteScannedPage(const std::wstring& path, int width, int height, int bits, int pageNumber)
{
    // The palette has room for 256 entries, the most an 8-bit page uses.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height makes the bitmap bottom-up.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    info.header.biXPelsPerMeter = info.header.biYPelsPerMeter = 7874;  // 200 dpi
    // 24 bits use no palette. For 1 bit the 2 entries are levels 0 and 255. For 8 bits the 256
    // entries form the gray ramp i*255/255.
    const int colours = bits == 24 ? 0 : (1 << bits);
    for (int i = 0; i < colours; ++i) {
        const BYTE level = static_cast<BYTE>(i * 255 / (colours - 1));
        info.colours[i] = {level, level, level, 0};
    }
    info.header.biClrUsed = colours;

    void* pixels = nullptr;
    HDC screen = GetDC(nullptr);
    // pixels receives the DIB's own memory, which is written to the file below.
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ReleaseDC(nullptr, screen);
    // ASSERT_NE returns only from this function, not from the calling test.
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // Rules start at height/8 and repeat every height/12: for 1754 rows, at 146, then 292, and so
    // on. The height needs to be at least 12 so that the step is positive.
    for (int y = height / 8; y < height; y += height / 12) {
        MoveToEx(dc, width / 12, y, nullptr);
        LineTo(dc, width - width / 12, y);
    }
    wchar_t text[64];
    swprintf(text, 64, L"Answer sheet page %d", pageNumber);
    TextOutW(dc, width / 10, height / 20, text, static_cast<int>(wcslen(text)));
    // A linear congruential generator seeded by the page number gives each page its own speckle,
    // the same on every run. The count is width*height/200: 10874 dots for 1240 by 1754.
    unsigned seed = 12345u + pageNumber;
    for (int i = 0; i < width * height / 200; ++i) {
        seed = seed * 1103515245u + 12345u;
        SetPixel(dc, (seed >> 8) % width, (seed >> 3) % height, RGB(90, 90, 90));
    }
    // GdiFlush makes the drawing finish before the pixel memory is read directly.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);

    // Rows are padded to 4 bytes: 1240 pixels at 24 bits is 3720 bytes per row.
    const DWORD stride = ((width * bits + 31) / 32) * 4;
    const DWORD headerBytes = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    BITMAPFILEHEADER file = {};
    // 0x4d42 is the BMP file signature.
    file.bfType = 0x4d42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + headerBytes;
    file.bfSize = file.bfOffBits + stride * height;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    // Only the used palette entries are written after the header, which matches bfOffBits.
    bytes.append(reinterpret_cast<const char*>(&info), headerBytes);
    bytes.append(static_cast<const char*>(pixels), stride * height);
    DeleteObject(bitmap);
    WriteFileBytes(path, bytes);
}

// Both files sit in the program folder, where the emulated manager loads from.
ScannerScript::ScannerScript()
    : m_file(ProgramFolder() + L"TWAIN_32.ini"), m_recordFile(ProgramFolder() + L"twain_calls.txt")
{
    DeleteFileW(m_file.c_str());
    DeleteFileW(m_recordFile.c_str());
    // The record-file setting is written first, before any test's own settings.
    Set(L"record", L"file", m_recordFile);
}

ScannerScript::~ScannerScript()
{
    DeleteFileW(m_file.c_str());
    DeleteFileW(m_recordFile.c_str());
}

void ScannerScript::Set(const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    // ASSERT_TRUE returns only from Set; the test carries on after a failed write.
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value.c_str(), m_file.c_str()));
}

void ScannerScript::ForceResult(const std::wstring& triplet, const std::wstring& result)
{
    Set(L"results", triplet.c_str(), result);
}

std::vector<std::string> ScannerScript::RecordedCalls() const
{
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(m_recordFile);
    size_t start = 0;
    while (start < text.size()) {
        // Lines end with CRLF. A last line without one runs to the end of the text.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines are skipped.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        // start moves past both CRLF bytes. After the last line it exceeds the text size, which
        // ends the loop.
        start = end + 2;
    }
    return lines;
}
