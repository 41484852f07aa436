// GDI+ draws Chinese text with the program's font and encodes images, without a display.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <vector>

namespace {

// Starts GDI+ on construction and shuts it down on destruction; copies are deleted so the token is
// shut down once, and GDI+ objects declared after the session are destroyed before it.
class GdiplusSession {
public:
    GdiplusSession() { Gdiplus::GdiplusStartup(&token_, &input_, nullptr); }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    // The default GdiplusStartupInput asks for version 1 with no debug callback.
    Gdiplus::GdiplusStartupInput input_;
    ULONG_PTR token_ = 0;
};

// The size query reports the byte count of the encoder array together with the strings it points
// into, so the buffer is sized in bytes rather than count times the struct size.
bool FindEncoder(const wchar_t* mimeType, CLSID* clsid)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i) {
        // The MIME type must match exactly, case included; an unknown type returns false.
        if (wcscmp(encoders[i].MimeType, mimeType) == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(Gdiplus, ProgramFontIsReplacedByAChineseFont)
{
    GdiplusSession session;
    Gdiplus::FontFamily family(L"微软雅黑");
    ASSERT_TRUE(family.IsAvailable()) << "the 微软雅黑 replacement is missing from the prefix";
}

TEST(Gdiplus, DrawsChineseTextAndEncodesPng)
{
    GdiplusSession session;
    Gdiplus::Bitmap bitmap(200, 60, PixelFormat32bppARGB);
    {
        // Graphics lives in an inner scope so drawing is finished and released before GetPixel
        // reads the bitmap.
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
        Gdiplus::FontFamily family(L"微软雅黑");
        Gdiplus::Font font(&family, 24, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
        // Length -1 means the string runs to its terminating zero.
        ASSERT_EQ(Gdiplus::Ok, graphics.DrawString(L"阅卷扫描", -1, &font, Gdiplus::PointF(4, 4), &black));
    }
    int dark = 0;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y) {
        for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
            Gdiplus::Color pixel;
            bitmap.GetPixel(x, y, &pixel);
            // On the white background only glyph pixels, black or antialiased, have red below 128;
            // more than 100 of them shows text was drawn.
            if (pixel.GetR() < 128)
                ++dark;
        }
    }
    EXPECT_GT(dark, 100) << "no glyphs were drawn";

    CLSID png = {};
    ASSERT_TRUE(FindEncoder(L"image/png", &png));
    CLSID jpeg = {}, bmp = {};
    EXPECT_TRUE(FindEncoder(L"image/jpeg", &jpeg));
    EXPECT_TRUE(FindEncoder(L"image/bmp", &bmp));

    IStream* stream = nullptr;
    // TRUE makes the stream free its HGLOBAL on Release, so the memory must be unlocked before the
    // stream is released.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(Gdiplus::Ok, bitmap.Save(stream, &png, nullptr));
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(memory));
    // The eight bytes every PNG file begins with.
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_EQ(0, memcmp(bytes, signature, sizeof signature));
    GlobalUnlock(memory);
    stream->Release();
}
