// A host rendered into a PNG: Chinese text, an image button, a nine-grid border, an icon, a
// check box and a link, compared with the reference picture kept beside the tests.
#include "kit_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace soui;
using namespace kit_test;

namespace {

std::wstring SourceDir()
{
    const wchar_t* dir = _wgetenv(L"OMBI_SOURCE_DIR");
    return dir ? dir : L"";
}

std::wstring TempPng(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Share of pixels whose colour differs by more than the tolerance in some channel.
double DifferingShare(Gdiplus::Bitmap& a, Gdiplus::Bitmap& b, int tolerance)
{
    int differing = 0;
    for (UINT y = 0; y < a.GetHeight(); ++y) {
        for (UINT x = 0; x < a.GetWidth(); ++x) {
            Gdiplus::Color pa, pb;
            a.GetPixel(x, y, &pa);
            b.GetPixel(x, y, &pb);
            if (abs(pa.GetR() - pb.GetR()) > tolerance || abs(pa.GetG() - pb.GetG()) > tolerance ||
                abs(pa.GetB() - pb.GetB()) > tolerance)
                ++differing;
        }
    }
    return static_cast<double>(differing) / (a.GetWidth() * a.GetHeight());
}

}  // namespace

TEST(Render, AHostRendersLikeItsReferencePicture)
{
    auto host = MakeHost(L"LAYOUT:dlg_render");
    ASSERT_TRUE(host);
    const std::wstring rendered = TempPng(L"soui_dlg_render.png");
    ASSERT_TRUE(SProbe::RenderToPng(host.get(), rendered));

    // The parts that the picture must show, whatever the fonts: the nine-grid's corner, edge
    // and middle, and the image button in its normal state.
    EXPECT_EQ(0xE07020u, PixelAt(host.get(), POINT{2, 2}));
    EXPECT_EQ(0xE07020u, PixelAt(host.get(), POINT{257, 167}));
    EXPECT_EQ(0x2050A0u, PixelAt(host.get(), POINT{130, 3}));
    EXPECT_EQ(0x2050A0u, PixelAt(host.get(), POINT{3, 85}));
    EXPECT_EQ(0x3366CCu, PixelAt(host.get(), CenterOf(host->FindChildByName(L"btn_scan"))));

    const std::wstring reference = SourceDir() + L"\\tests\\soui\\reference\\dlg_render.png";
    if (_wgetenv(L"OMBI_UPDATE_REFERENCE")) {
        ASSERT_TRUE(CopyFileW(rendered.c_str(), reference.c_str(), FALSE));
        GTEST_SKIP() << "reference picture written";
    }
    Gdiplus::Bitmap expected(reference.c_str());
    ASSERT_EQ(Gdiplus::Ok, expected.GetLastStatus()) << "no reference picture; set OMBI_UPDATE_REFERENCE=1 once";
    Gdiplus::Bitmap actual(rendered.c_str());
    ASSERT_EQ(Gdiplus::Ok, actual.GetLastStatus());
    ASSERT_EQ(expected.GetWidth(), actual.GetWidth());
    ASSERT_EQ(expected.GetHeight(), actual.GetHeight());
    // Glyph edges may shift a little between font builds; shapes and colours may not.
    EXPECT_LT(DifferingShare(expected, actual, 48), 0.02);
}

TEST(Render, PrintWindowDrawsTheSameTree)
{
    auto host = MakeHost(L"LAYOUT:dlg_render");
    ASSERT_TRUE(host);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 260, 170);
    HGDIOBJ old = SelectObject(memory, bitmap);
    host->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    COLORREF corner = GetPixel(memory, 2, 2);
    COLORREF button = GetPixel(memory, CenterOf(host->FindChildByName(L"btn_scan")).x,
                               CenterOf(host->FindChildByName(L"btn_scan")).y);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(RGB(0xE0, 0x70, 0x20), corner);
    EXPECT_EQ(RGB(0x33, 0x66, 0xCC), button);
}
