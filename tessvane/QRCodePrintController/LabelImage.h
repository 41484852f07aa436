// A label image file as the GDI bitmap the printer library takes: loaded with GDI+ and laid on an
// opaque white background, once its header shows a size that may be held in memory.
#pragma once

#include <string>

#include <windows.h>

namespace tessvane {

// Keeps GDI+ started while it lives; GDI+ counts its starts, so this nests with the program's own.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool Started() const { return m_started; }

private:
    ULONG_PTR m_token = 0;
    bool m_started = false;
};

// Owns a bitmap handle.
class ScopedBitmap {
public:
    ScopedBitmap() = default;
    ~ScopedBitmap() { Reset(); }
    ScopedBitmap(const ScopedBitmap&) = delete;
    ScopedBitmap& operator=(const ScopedBitmap&) = delete;

    HBITMAP Get() const { return m_bitmap; }
    HBITMAP* Receive()
    {
        Reset();
        return &m_bitmap;
    }
    void Reset()
    {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }

private:
    HBITMAP m_bitmap = nullptr;
};

enum class LabelImageResult {
    Loaded,
    NotLoaded,   // the file is missing or not an image
    TooLarge,    // the image has more than the allowed pixels; it was not decoded
    NoHandle,    // GDI+ could not make a bitmap handle of it
};

LabelImageResult LoadLabelImage(const std::wstring& path, unsigned long long maxPixels, ScopedBitmap& bitmap);

}  // namespace tessvane
