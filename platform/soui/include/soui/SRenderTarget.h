// A 32-bit memory surface (premultiplied alpha) with a GDI device context and a GDI+ drawing
// surface over the same pixels. Host windows draw their controls into one and copy it to the
// screen; it is also what a host is rendered into for a PNG.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

namespace soui {

class SRenderTarget {
public:
    SRenderTarget(int width, int height);
    ~SRenderTarget();
    SRenderTarget(const SRenderTarget&) = delete;
    SRenderTarget& operator=(const SRenderTarget&) = delete;

    bool Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsValid() const { return bitmap_ != nullptr; }

    Gdiplus::Graphics* GetGraphics() { return graphics_.get(); }
    // The device context over the same pixels, for GDI drawing; GDI+ work is flushed first.
    HDC GetDC();
    void ReleaseDC(HDC dc);
    // Top-down rows of premultiplied BGRA pixels.
    BYTE* GetPixelBits() { return bits_; }
    int GetStride() const { return width_ * 4; }

    // Drawing offset for the controls that draw in their own co-ordinates.
    void SetViewportOrg(POINT origin);
    POINT GetViewportOrg() const { return origin_; }

    void Clear(DWORD argb);
    void FillSolidRect(const RECT& rect, DWORD argb);
    void DrawRectangle(const RECT& rect, DWORD argb);  // a 1-pixel frame inside the rectangle
    // format: DT_LEFT/DT_CENTER/DT_RIGHT, DT_TOP/DT_VCENTER/DT_BOTTOM, DT_SINGLELINE,
    // DT_WORDBREAK and DT_END_ELLIPSIS.
    void DrawText(const std::wstring& text, const RECT& rect, Gdiplus::Font* font, DWORD argb, UINT format);
    void DrawImage(Gdiplus::Image* image, const RECT& dest, const RECT& source, BYTE alpha = 255);
    void DrawIcon(HICON icon, const RECT& dest);

    void PushClipRect(const RECT& rect);
    void PopClip();

    // The pixels as an ARGB bitmap that lives on its own.
    std::unique_ptr<Gdiplus::Bitmap> CopyToBitmap();
    bool SaveToPng(const std::wstring& path);
    bool BitBltTo(HDC dest, int x, int y);

    // Text extent with the given font; maxWidth > 0 wraps the text at that width.
    static SIZE MeasureText(const std::wstring& text, Gdiplus::Font* font, int maxWidth = 0);
    // The text as it fits into width on one line: whole, or cut with an ellipsis at its end.
    static std::wstring FitWithEllipsis(const std::wstring& text, Gdiplus::Font* font, int width);

private:
    void Release();
    void SetupGraphics();

    int width_ = 0;
    int height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    BYTE* bits_ = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> surface_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
    std::vector<Gdiplus::GraphicsState> clipStates_;
    std::vector<int> dcStates_;
    POINT origin_ = {0, 0};
};

// The installed encoder for a MIME type such as "image/png".
bool FindImageEncoder(const wchar_t* mimeType, CLSID* clsid);

// A premultiplied copy of an icon's pixels (its alpha channel, or its mask when it has none).
std::unique_ptr<Gdiplus::Bitmap> BitmapFromIcon(HICON icon);

}  // namespace soui
