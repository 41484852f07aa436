#include "LabelImage.h"

#include <memory>

#include <gdiplus.h>

namespace tessvane {

GdiplusSession::GdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession()
{
    if (m_started)
        Gdiplus::GdiplusShutdown(m_token);
}

LabelImageResult LoadLabelImage(const std::wstring& path, ScopedBitmap& bitmap)
{
    bitmap.Reset();
    std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromFile(path.c_str()));
    if (!image || image->GetLastStatus() != Gdiplus::Ok)
        return LabelImageResult::NotLoaded;
    if (image->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), bitmap.Receive()) != Gdiplus::Ok || !bitmap.Get())
        return LabelImageResult::NoHandle;
    return LabelImageResult::Loaded;
}

}  // namespace tessvane
