/*
 * Turns a label image file into a GDI bitmap. ReadImageSize checks the declared size before GDI+
 * decodes anything, the decoded size is checked again, and only then is a bitmap handle made into
 * the caller's ScopedBitmap. GdiplusSession keeps GDI+ started while the loading is done.
 */
#include "LabelImage.h"

#include <memory>

#include <gdiplus.h>

#include "ImageSize.h"

namespace tessvane {

GdiplusSession::GdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    // m_started records whether startup worked, so the destructor shuts down only a session that
    // actually started.
    m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession()
{
    if (m_started)
        Gdiplus::GdiplusShutdown(m_token);
}

LabelImageResult LoadLabelImage(const std::wstring& path, unsigned long long maxPixels, ScopedBitmap& bitmap)
{
    // The bitmap is reset first, so every result other than Loaded leaves the caller holding no
    // handle.
    bitmap.Reset();
    ImageSize size;
    if (!ReadImageSize(path, size))
        return LabelImageResult::NotLoaded;
    if (size.Pixels() > maxPixels)
        return LabelImageResult::TooLarge;
    std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromFile(path.c_str()));
    if (!image || image->GetLastStatus() != Gdiplus::Ok)
        return LabelImageResult::NotLoaded;
    // A header that understated the picture is caught before the bitmap handle is made.
    if (static_cast<unsigned long long>(image->GetWidth()) * image->GetHeight() > maxPixels)
        return LabelImageResult::TooLarge;
    // Transparent pixels are laid on opaque white. Receive frees any earlier handle before GDI+
    // writes the new one.
    if (image->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), bitmap.Receive()) != Gdiplus::Ok || !bitmap.Get())
        return LabelImageResult::NoHandle;
    return LabelImageResult::Loaded;
}

}  // namespace tessvane
