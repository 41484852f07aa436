/*
 * Builds repeatable two-tone label patterns from a seed and turns them into PNG files or 32-bit
 * DIB sections. It also reads PNGs back as dark and light dots, so a test can compare printed
 * output with LabelPattern for the same seed. The pattern is made of 6×6-pixel cells, each dark or
 * light by a hash of the seed and the cell. GdiplusForTest starts GDI+ for its lifetime, and the
 * PNG functions need one alive while they run.
 */
#include "LabelImages.h"

#include <gtest/gtest.h>

#include <gdiplus.h>

namespace {

// This is passed to Bitmap::Save as the encoder for the files WriteLabelPng writes.
const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const int kCell = 6;
// The colours are not pure black and white, so a reader has to threshold by brightness. With
// ReadPngDots's weights, navy (0,0,128) gives 114·128/1000 = 14, which is dark. Pale yellow
// (255,255,200) gives 248730/1000 = 248, which is light.
const UINT32 kDarkColour = 0xFF000080u;   // navy
const UINT32 kLightColour = 0xFFFFFFC8u;  // pale yellow

// Mixes the seed and the cell coordinates into one bit. The first 16 cells of row 0 are instead
// the seed's low bits, so seed 5 makes cells 0 and 2 dark and cell 1 light.
bool CellDark(int seed, int cx, int cy)
{
    unsigned value = static_cast<unsigned>(seed) * 2654435761u ^ static_cast<unsigned>(cx) * 40503u ^
                     static_cast<unsigned>(cy) * 2246822519u;
    value ^= value >> 13;
    value *= 3266489917u;
    value ^= value >> 16;
    // The first cells spell the seed, so two seeds never share a pattern.
    if (cy == 0 && cx < 16)
        return ((seed >> cx) & 1) != 0;
    return (value & 1) != 0;
}

}  // namespace

GdiplusForTest::GdiplusForTest()
{
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
}

GdiplusForTest::~GdiplusForTest() { Gdiplus::GdiplusShutdown(m_token); }

DotImage LabelPattern(int seed, int width, int height)
{
    DotImage image;
    image.width = width;
    image.height = height;
    image.dark.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.dark[y * width + x] = CellDark(seed, x / kCell, y / kCell);
    }
    return image;
}

void WriteLabelPng(const std::wstring& path, int seed, int width, int height)
{
    const DotImage pattern = LabelPattern(seed, width, height);
    Gdiplus::Bitmap image(width, height, PixelFormat32bppARGB);
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    ASSERT_EQ(Gdiplus::Ok, image.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data));
    for (int y = 0; y < height; ++y) {
        // Stride, not the width, advances the rows, because a locked bitmap's rows may be padded.
        UINT32* row = reinterpret_cast<UINT32*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
        for (int x = 0; x < width; ++x)
            row[x] = pattern.Dark(x, y) ? kDarkColour : kLightColour;
    }
    image.UnlockBits(&data);
    // ASSERT_EQ in a void function returns early on failure, so a failed lock leaves nothing
    // written.
    ASSERT_EQ(Gdiplus::Ok, image.Save(path.c_str(), &kPngEncoder, nullptr));
}

// On a load or lock failure, dots is returned as first built, with no pixels filled in.
DotImage ReadPngDots(const std::wstring& path)
{
    DotImage dots;
    Gdiplus::Bitmap image(path.c_str());
    if (image.GetLastStatus() != Gdiplus::Ok)
        return dots;
    const int width = static_cast<int>(image.GetWidth());
    const int height = static_cast<int>(image.GetHeight());
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (image.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return dots;
    dots.width = width;
    dots.height = height;
    dots.dark.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = static_cast<const BYTE*>(data.Scan0) + y * data.Stride;
        for (int x = 0; x < width; ++x) {
            const BYTE* p = row + x * 4;
            // Rows locked as 32bpp ARGB hold blue, green, red, alpha in that byte order, so p[2]
            // is red. The weighted brightness is compared against 128.
            dots.dark[y * width + x] = (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000 < 128;
        }
    }
    image.UnlockBits(&data);
    return dots;
}

// The negative height makes the DIB top-down, so row 0 is the top row, as in the pattern. 32-bit
// rows need no padding, so y·width indexes the pixels directly. The caller owns the returned
// HBITMAP, and gets null if the section cannot be created.
HBITMAP MakeLabelBitmap(int seed, int width, int height)
{
    const DotImage pattern = LabelPattern(seed, width, height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    UINT32* pixels = static_cast<UINT32*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = pattern.Dark(x, y) ? kDarkColour : kLightColour;
    }
    return bitmap;
}
