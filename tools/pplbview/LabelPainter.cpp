/*
 * Rasterizes a PrintedLabel into a 32-bit ARGB GDI+ bitmap, one pixel per dot, black on white, and
 * saves it as PNG; each pixel asks the label whether that dot is printed, so cost grows with
 * pixels times placements.
 */
#include "LabelPainter.h"

#include <windows.h>
#include <gdiplus.h>

namespace pplbview {
namespace {

// The PNG encoder of GDI+ (image/png).
const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

}  // namespace

bool SaveLabelPng(const PrintedLabel& label, const std::wstring& path)
{
    const int width = label.width;
    const int height = label.Height();
    // Height() is never below one, so only the width can leave the bitmap empty.
    if (width <= 0)
        return false;
    Gdiplus::Bitmap image(width, height, PixelFormat32bppARGB);
    if (image.GetLastStatus() != Gdiplus::Ok)
        return false;
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (image.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    for (int y = 0; y < height; ++y) {
        // Rows are addressed through Stride, which may exceed width * 4 bytes.
        UINT32* row = reinterpret_cast<UINT32*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
        for (int x = 0; x < width; ++x)
            row[x] = label.Dot(x, y) ? 0xFF000000u : 0xFFFFFFFFu;
    }
    image.UnlockBits(&data);
    return image.Save(path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

}  // namespace pplbview
