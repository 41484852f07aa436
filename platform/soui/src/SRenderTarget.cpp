/*
 * Draws into an off-screen 32-bit top-down DIB section that GDI and GDI+ share. The GDI+ bitmap
 * wraps the same premultiplied pixel memory that the memory DC selects, so both APIs paint the
 * same pixels. Resize builds the DIB, DC, surface and Graphics in that order, and Release tears
 * them down in reverse. Drawing calls return without effect when no Graphics exists. The viewport
 * origin is applied as a translation on both sides, and clip pushes save GDI+ and GDI state in two
 * stacks kept in step.
 */
#include "soui/SRenderTarget.h"

#include <algorithm>

namespace soui {

namespace {

// Reinterprets a packed 0xAARRGGBB value as a GDI+ colour, so an alpha byte of 0 means fully
// transparent, not opaque.
Gdiplus::Color ToColor(DWORD argb)
{
    return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb));
}

// Converts edge coordinates to an origin plus a size; {10, 20, 50, 60} becomes x 10, y 20, width
// 40, height 40.
Gdiplus::RectF ToRectF(const RECT& rect)
{
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(rect.left), static_cast<Gdiplus::REAL>(rect.top),
                          static_cast<Gdiplus::REAL>(rect.right - rect.left),
                          static_cast<Gdiplus::REAL>(rect.bottom - rect.top));
}

// Maps DrawText-style DT_ flags onto a GDI+ string format; DT_LEFT and DT_TOP are zero, so they
// fall into the near-alignment branches.
void FillFormat(Gdiplus::StringFormat& format, UINT flags)
{
    if (flags & DT_CENTER)
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
    else if (flags & DT_RIGHT)
        format.SetAlignment(Gdiplus::StringAlignmentFar);
    else
        format.SetAlignment(Gdiplus::StringAlignmentNear);
    if (flags & DT_VCENTER)
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    else if (flags & DT_BOTTOM)
        format.SetLineAlignment(Gdiplus::StringAlignmentFar);
    else
        format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    INT formatFlags = 0;
    // Text stays on one line unless DT_WORDBREAK is given, as in GDI, where lines wrap only with
    // that flag.
    if (!(flags & DT_WORDBREAK))
        formatFlags |= Gdiplus::StringFormatFlagsNoWrap;
    if (flags & DT_SINGLELINE)
        formatFlags |= Gdiplus::StringFormatFlagsLineLimit;
    format.SetFormatFlags(formatFlags);
    // Only DT_END_ELLIPSIS turns on ellipsis trimming; in every other case the text is cut at the
    // rectangle edge.
    format.SetTrimming((flags & DT_END_ELLIPSIS) ? Gdiplus::StringTrimmingEllipsisCharacter
                                                 : Gdiplus::StringTrimmingNone);
}

}  // namespace

SRenderTarget::SRenderTarget(int width, int height)
{
    Resize(width, height);
}

SRenderTarget::~SRenderTarget()
{
    Release();
}

// Teardown order matters: the Graphics refers to the surface, and the surface points into the DIB
// memory, so both go before the bitmap is deleted.
void SRenderTarget::Release()
{
    graphics_.reset();
    surface_.reset();
    clipStates_.clear();
    dcStates_.clear();
    if (dc_) {
        // The original bitmap is selected back so that the DIB is no longer held by the DC when
        // each of them is deleted.
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
        dc_ = nullptr;
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    bits_ = nullptr;
    width_ = height_ = 0;
}

bool SRenderTarget::Resize(int width, int height)
{
    // An unchanged size keeps the existing pixels and state; any other size discards everything,
    // including the clip stacks and the drawn content.
    if (width == width_ && height == height_ && bitmap_)
        return true;
    Release();
    // Zero or negative sizes are clamped to one pixel, so CreateDIBSection and the GDI+ bitmap
    // always get a valid size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Row 0 is the top row, which matches how the GDI+ bitmap reads bits_ with a positive stride.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_)
        return false;
    dc_ = CreateCompatibleDC(nullptr);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<BYTE*>(bits);
    width_ = width;
    height_ = height;
    // The new surface starts fully transparent, because every byte, alpha included, is zero.
    memset(bits_, 0, static_cast<size_t>(width_) * height_ * 4);
    // The GDI+ bitmap wraps bits_ in place. The stride is width*4 because 32-bit DIB rows need no
    // padding; a width of 100 pixels gives 400 bytes per row.
    surface_ = std::make_unique<Gdiplus::Bitmap>(width_, height_, width_ * 4, PixelFormat32bppPARGB, bits_);
    SetupGraphics();
    return true;
}

void SRenderTarget::SetupGraphics()
{
    // Runs again on every Resize, so these settings and the current origin translation are
    // reapplied to each new surface.
    graphics_ = std::make_unique<Gdiplus::Graphics>(surface_.get());
    graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    // Nearest-neighbour sampling, a half-pixel offset and no antialiasing make fills and image
    // edges land on whole pixels.
    graphics_->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics_->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    // Drawing coordinates are shifted by the negated origin, so a point equal to origin_ lands on
    // pixel (0, 0).
    graphics_->TranslateTransform(static_cast<Gdiplus::REAL>(-origin_.x), static_cast<Gdiplus::REAL>(-origin_.y));
}

// Use this before drawing with GDI: the flush makes queued GDI+ output reach the pixels first, and
// GdiFlush completes any batched GDI calls.
HDC SRenderTarget::GetDC()
{
    if (graphics_)
        graphics_->Flush(Gdiplus::FlushIntentionSync);
    GdiFlush();
    return dc_;
}

// Completes batched GDI drawing so that later GDI+ calls or direct pixel reads see it. The
// argument is ignored, and the DC stays selected and owned by the target.
void SRenderTarget::ReleaseDC(HDC)
{
    GdiFlush();
}

// Moves the GDI+ transform by the difference between the old and new origins. Going from (0, 0) to
// (10, 5) translates by (-10, -5), the same total that SetupGraphics gives for (10, 5).
void SRenderTarget::SetViewportOrg(POINT origin)
{
    if (!graphics_)
        return;
    graphics_->TranslateTransform(static_cast<Gdiplus::REAL>(origin_.x - origin.x),
                                  static_cast<Gdiplus::REAL>(origin_.y - origin.y));
    origin_ = origin;
    // The memory DC gets the same negated origin, so GDI and GDI+ drawing agree on coordinates.
    SetViewportOrgEx(dc_, -origin.x, -origin.y, nullptr);
}

void SRenderTarget::Clear(DWORD argb)
{
    if (graphics_)
        graphics_->Clear(ToColor(argb));
}

void SRenderTarget::FillSolidRect(const RECT& rect, DWORD argb)
{
    // Empty or inverted rectangles draw nothing.
    if (!graphics_ || IsRectEmpty(&rect))
        return;
    Gdiplus::SolidBrush brush(ToColor(argb));
    graphics_->FillRectangle(&brush, ToRectF(rect));
}

// Draws a one-pixel outline as four filled strips inside the rectangle; {0, 0, 10, 5} paints
// columns 0 and 9 and rows 0 and 4.
void SRenderTarget::DrawRectangle(const RECT& rect, DWORD argb)
{
    if (!graphics_ || IsRectEmpty(&rect))
        return;
    Gdiplus::SolidBrush brush(ToColor(argb));
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    graphics_->FillRectangle(&brush, Gdiplus::Rect(rect.left, rect.top, w, 1));
    graphics_->FillRectangle(&brush, Gdiplus::Rect(rect.left, rect.bottom - 1, w, 1));
    graphics_->FillRectangle(&brush, Gdiplus::Rect(rect.left, rect.top, 1, h));
    graphics_->FillRectangle(&brush, Gdiplus::Rect(rect.right - 1, rect.top, 1, h));
}

void SRenderTarget::DrawText(const std::wstring& text, const RECT& rect, Gdiplus::Font* font, DWORD argb,
                             UINT format)
{
    if (!graphics_ || !font || text.empty() || IsRectEmpty(&rect))
        return;
    // Uses the same base format as MeasureText, so measured widths match drawn widths.
    Gdiplus::StringFormat stringFormat(Gdiplus::StringFormat::GenericTypographic());
    FillFormat(stringFormat, format);
    Gdiplus::SolidBrush brush(ToColor(argb));
    std::wstring shown = text;
    // Ellipsis fitting is done by hand only for unwrapped text; wrapped text relies on the
    // trimming that FillFormat sets.
    if ((format & DT_END_ELLIPSIS) && !(format & DT_WORDBREAK))
        shown = FitWithEllipsis(text, font, rect.right - rect.left);
    const INT style = font->GetStyle();
    // Fonts without an underline, and any wrapped text, are drawn directly in one call.
    if (!(style & Gdiplus::FontStyleUnderline) || (format & DT_WORDBREAK)) {
        graphics_->DrawString(shown.c_str(), static_cast<INT>(shown.size()), font, ToRectF(rect), &stringFormat,
                              &brush);
        return;
    }
    // Underlines are drawn here, not by the font: not every GDI+ draws them.
    Gdiplus::FontFamily family;
    font->GetFamily(&family);
    // A copy of the font without the underline style draws the glyphs, so the strip below is the
    // only underline.
    Gdiplus::Font plain(&family, font->GetSize(), style & ~Gdiplus::FontStyleUnderline, font->GetUnit());
    graphics_->DrawString(shown.c_str(), static_cast<INT>(shown.size()), &plain, ToRectF(rect), &stringFormat, &brush);
    Gdiplus::RectF bounds;
    // The measured bounds give the left edge and width of the drawn text inside the layout
    // rectangle, after alignment.
    graphics_->MeasureString(shown.c_str(), static_cast<INT>(shown.size()), &plain, ToRectF(rect), &stringFormat,
                             &bounds);
    const UINT16 emHeight = family.GetEmHeight(plain.GetStyle());
    // Scales the ascent from font units to the font size; size 16 with cell ascent 1536 and em
    // height 2048 gives 12. An em height of zero falls back to the full size.
    const Gdiplus::REAL ascent = emHeight ? plain.GetSize() * family.GetCellAscent(plain.GetStyle()) / emHeight
                                          : plain.GetSize();
    // The underline sits 1.5 below the baseline, truncated to a whole pixel; with bounds.Y 4 and
    // an ascent of 12 it lands on row 17.
    const INT y = static_cast<INT>(bounds.Y + ascent + 1.5f);
    graphics_->FillRectangle(&brush, Gdiplus::Rect(static_cast<INT>(bounds.X), y,
                                                   static_cast<INT>(bounds.Width + 0.5f), 1));
}

// Stretches the source rectangle of the image over dest, with alpha scaling overall opacity; 255
// draws the image unchanged.
void SRenderTarget::DrawImage(Gdiplus::Image* image, const RECT& dest, const RECT& source, BYTE alpha)
{
    if (!graphics_ || !image || IsRectEmpty(&dest) || IsRectEmpty(&source))
        return;
    Gdiplus::ImageAttributes attributes;
    // Stretched parts must not pick up pixels from beyond their source rectangle.
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    if (alpha != 255) {
        // Scales only the alpha column; alpha 128 multiplies each pixel's alpha by about 0.5 and
        // leaves the colours as they are.
        Gdiplus::ColorMatrix matrix = {{{1, 0, 0, 0, 0},
                                        {0, 1, 0, 0, 0},
                                        {0, 0, 1, 0, 0},
                                        {0, 0, 0, alpha / 255.0f, 0},
                                        {0, 0, 0, 0, 1}}};
        attributes.SetColorMatrix(&matrix);
    }
    graphics_->DrawImage(image,
                         Gdiplus::Rect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top),
                         source.left, source.top, source.right - source.left, source.bottom - source.top,
                         Gdiplus::UnitPixel, &attributes);
}

// Converts the icon to a premultiplied GDI+ bitmap and stretches all of it over dest; a null icon
// or one without a colour bitmap draws nothing.
void SRenderTarget::DrawIcon(HICON icon, const RECT& dest)
{
    std::unique_ptr<Gdiplus::Bitmap> bitmap = BitmapFromIcon(icon);
    if (!bitmap)
        return;
    RECT source = {0, 0, static_cast<LONG>(bitmap->GetWidth()), static_cast<LONG>(bitmap->GetHeight())};
    DrawImage(bitmap.get(), dest, source);
}

// Each push saves both GDI+ and GDI state and intersects the new rectangle with the current clip,
// so nested pushes only ever shrink the visible area. Pair each push with a PopClip.
void SRenderTarget::PushClipRect(const RECT& rect)
{
    if (!graphics_)
        return;
    clipStates_.push_back(graphics_->Save());
    graphics_->SetClip(ToRectF(rect), Gdiplus::CombineModeIntersect);
    // Both stacks grow here and shrink together in PopClip, and Release clears both, so they
    // always have the same length.
    dcStates_.push_back(SaveDC(dc_));
    IntersectClipRect(dc_, rect.left, rect.top, rect.right, rect.bottom);
}

void SRenderTarget::PopClip()
{
    if (!graphics_ || clipStates_.empty())
        return;
    graphics_->Restore(clipStates_.back());
    clipStates_.pop_back();
    RestoreDC(dc_, dcStates_.back());
    dcStates_.pop_back();
}

// Returns a straight-alpha copy of the whole surface, or null if there is no surface or the copy
// cannot be locked.
std::unique_ptr<Gdiplus::Bitmap> SRenderTarget::CopyToBitmap()
{
    if (!bitmap_)
        return nullptr;
    // Called only for its flush, so all pending GDI+ and GDI drawing is in bits_ before the pixels
    // are read.
    GetDC();
    auto copy = std::make_unique<Gdiplus::Bitmap>(width_, height_, PixelFormat32bppARGB);
    Gdiplus::Rect all(0, 0, width_, height_);
    Gdiplus::BitmapData data;
    if (copy->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    // The surface holds premultiplied pixels; the copy holds straight ones.
    for (int y = 0; y < height_; ++y) {
        const BYTE* from = bits_ + static_cast<size_t>(y) * GetStride();
        BYTE* to = static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        for (int x = 0; x < width_; ++x, from += 4, to += 4) {
            const BYTE alpha = from[3];
            // Each colour channel is divided by alpha with rounding and capped at 255; a
            // premultiplied 64 under alpha 128 gives (64*255+64)/128 = 128. Fully transparent
            // pixels become black.
            for (int c = 0; c < 3; ++c)
                to[c] = alpha == 0 ? 0 : static_cast<BYTE>(std::min(255, (from[c] * 255 + alpha / 2) / alpha));
            to[3] = alpha;
        }
    }
    copy->UnlockBits(&data);
    return copy;
}

// Returns false when no PNG encoder is found or the copy fails; otherwise returns whether GDI+
// saved the file.
bool SRenderTarget::SaveToPng(const std::wstring& path)
{
    CLSID png;
    if (!FindImageEncoder(L"image/png", &png))
        return false;
    std::unique_ptr<Gdiplus::Bitmap> copy = CopyToBitmap();
    return copy && copy->Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

bool SRenderTarget::BitBltTo(HDC dest, int x, int y)
{
    if (!bitmap_)
        return false;
    // GetDC flushes first, so the blit copies everything drawn so far.
    HDC source = GetDC();
    POINT saved;
    // Resets the viewport origin to zero so the blit copies the surface from pixel (0, 0), then
    // restores the origin for later drawing.
    SetViewportOrgEx(source, 0, 0, &saved);
    BOOL done = BitBlt(dest, x, y, width_, height_, source, 0, 0, SRCCOPY);
    SetViewportOrgEx(source, saved.x, saved.y, nullptr);
    return done != FALSE;
}

SIZE SRenderTarget::MeasureText(const std::wstring& text, Gdiplus::Font* font, int maxWidth)
{
    SIZE size = {0, 0};
    if (!font || text.empty())
        return size;
    Gdiplus::Bitmap scratch(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics graphics(&scratch);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    if (maxWidth <= 0)
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::RectF layout(0, 0, maxWidth > 0 ? static_cast<Gdiplus::REAL>(maxWidth) : 100000.0f, 100000.0f);
    Gdiplus::RectF bounds;
    graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), font, layout, &format, &bounds);
    size.cx = static_cast<LONG>(bounds.Width + 0.999f);
    size.cy = static_cast<LONG>(bounds.Height + 0.999f);
    return size;
}

// Returns the text unchanged when it fits within width. Otherwise it returns the longest prefix
// that fits with an ellipsis after it, or the ellipsis alone if no prefix fits.
std::wstring SRenderTarget::FitWithEllipsis(const std::wstring& text, Gdiplus::Font* font, int width)
{
    if (MeasureText(text, font).cx <= width)
        return text;
    // The longest start of the text that still fits with the ellipsis after it.
    size_t low = 0, high = text.size();
    while (low < high) {
        // low is always a length known to fit, and lengths above high are known not to fit.
        // Rounding middle up makes each step shrink the range: with low 4 and high 5 it tests 5,
        // then stops at 4 or 5.
        size_t middle = (low + high + 1) / 2;
        if (MeasureText(text.substr(0, middle) + L"\u2026", font).cx <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // The prefix is cut one unit shorter when it would end on the first half of a surrogate pair.
    if (low > 0 && IS_HIGH_SURROGATE(text[low - 1]))
        --low;  // never split a character
    return text.substr(0, low) + L"\u2026";
}

// Finds the installed GDI+ encoder whose MIME type matches exactly and copies its class id.
// Returns false if either query fails or no encoder matches.
bool FindImageEncoder(const wchar_t* mimeType, CLSID* clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    // The size is in bytes, not entries, because the buffer holds the codec records followed by
    // the strings they point to.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(encoders[i].MimeType, mimeType) == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// Builds a premultiplied 32-bit GDI+ bitmap from the icon's colour bitmap; an icon without a
// colour bitmap yields null.
std::unique_ptr<Gdiplus::Bitmap> BitmapFromIcon(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> result;
    BITMAP colorInfo = {};
    if (info.hbmColor && GetObject(info.hbmColor, sizeof colorInfo, &colorInfo)) {
        const int width = colorInfo.bmWidth, height = colorInfo.bmHeight;
        BITMAPINFO header = {};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = -height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
        std::vector<DWORD> mask(static_cast<size_t>(width) * height);
        HDC screen = ::GetDC(nullptr);
        GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &header, DIB_RGB_COLORS);
        // If every alpha byte in the colour bitmap is zero, the bitmap is treated as having no
        // alpha channel, and transparency comes from the mask instead.
        bool hasAlpha = std::any_of(pixels.begin(), pixels.end(), [](DWORD p) { return (p >> 24) != 0; });
        if (!hasAlpha && info.hbmMask)
            GetDIBits(screen, info.hbmMask, 0, height, mask.data(), &header, DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        result = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
        Gdiplus::BitmapData data;
        Gdiplus::Rect all(0, 0, width, height);
        if (result->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
                for (int x = 0; x < width; ++x) {
                    DWORD p = pixels[static_cast<size_t>(y) * width + x];
                    // Without alpha, a set mask pixel means transparent (0) and a clear one means
                    // opaque (255).
                    DWORD a = hasAlpha ? (p >> 24) : ((mask[static_cast<size_t>(y) * width + x] & 0xFFFFFF) ? 0 : 255);
                    // Colours are premultiplied by alpha; red 200 at alpha 128 is stored as
                    // 200*128/255 = 100.
                    DWORD r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
                    row[x] = (a << 24) | (r << 16) | (g << 8) | b;
                }
            }
            result->UnlockBits(&data);
        }
    }
    // GetIconInfo creates both bitmaps for the caller, so they are deleted here on every path
    // after that call succeeds.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return result;
}

}  // namespace soui
