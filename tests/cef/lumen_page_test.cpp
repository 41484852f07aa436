// Lumenhost against the simulator's browser pages: each page rendered into a PNG in the folder "pages"
// beside this program, the bridge buttons clicked, scripts run, and failed loads, a killed
// Lumenhost and a dead parent.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "PageProcessParent.h"
#include "PageSession.h"
#include "SimulatorControl.h"
#include "TestFiles.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

SimulatorControl& Sim()
{
    static SimulatorControl sim("CEF_SIM_PORTS");
    return sim;
}

std::string PageUrl(const std::string& name)
{
    return "http://127.0.0.1:" + std::to_string(Sim().Port("files")) + "/browser/" + name;
}

std::string ArchiveUrl()
{
    return "http://127.0.0.1:" + std::to_string(Sim().Port("files")) + "/qr/Labels.ZIP";
}

bool Near(uint32_t a, uint32_t b, int tolerance = 24)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

bool Dark(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) < 110 && ((rgb >> 8) & 0xFF) < 110 && (rgb & 0xFF) < 110;
}

// The bounding box of the pixels of one colour in a part of the view.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

Box FindColour(const PageSession& page, uint32_t rgb, int x0, int y0, int x1, int y1)
{
    Box box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Near(page.Pixel(x, y), rgb, 8)) {
                box.left = (std::min)(box.left, x);
                box.top = (std::min)(box.top, y);
                box.right = (std::max)(box.right, x);
                box.bottom = (std::max)(box.bottom, y);
            }
    return box;
}

// The first button of a colour: the run of its colour found first from the top left, as wide as
// the run and as tall as the column under the run's middle.
Box FirstButton(const PageSession& page, uint32_t rgb)
{
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            if (!Near(page.Pixel(x, y), rgb, 8))
                continue;
            Box box;
            box.left = x;
            box.top = y;
            box.right = x;
            while (box.right + 1 < page.Width() && Near(page.Pixel(box.right + 1, y), rgb, 8))
                ++box.right;
            const int mid = (box.left + box.right) / 2;
            box.bottom = y;
            // Text inside the button interrupts the colour: step over short gaps.
            for (int yy = y + 1; yy < page.Height() && yy < y + 80; ++yy)
                if (Near(page.Pixel(mid, yy), rgb, 8) || Near(page.Pixel(box.left + 1, yy), rgb, 8))
                    box.bottom = yy;
            return box;
        }
    return Box();
}

void Save(const PageSession& page, const wchar_t* name)
{
    EXPECT_TRUE(page.SavePng(PictureFolder() + name)) << "could not write the picture";
}

class LumenPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sim().Reset();
        ASSERT_TRUE(page.Started()) << "Lumenhost.exe did not start";
    }
    PageSession page{kWidth, kHeight};
};

constexpr uint32_t kGreen = 0x2E7D32;     // the print buttons
constexpr uint32_t kBlue = 0x1565C0;      // the refresh button
constexpr uint32_t kHeader = 0xDDE4EC;    // table heading cells
constexpr uint32_t kPhotoBand = 0xC81EA0; // the purple band across the photo

TEST_F(LumenPageTest, LabelPageDrawsStyledButtonsTablePhotoAndWrapsChineseInsideItsBox)
{
    ASSERT_TRUE(page.Load(PageUrl("label.html")));
    page.Settle();
    Save(page, L"label.png");

    EXPECT_FALSE(FirstButton(page, kGreen).Empty()) << "print button";
    EXPECT_FALSE(FirstButton(page, kBlue).Empty()) << "refresh button";
    const Box header = FindColour(page, kHeader, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(header.Empty()) << "table heading";
    EXPECT_GT(header.right - header.left, 100);
    const Box band = FindColour(page, kPhotoBand, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(band.Empty()) << "photo";
    EXPECT_GE(band.right - band.left, 90) << "the photo's band spans its width";
    EXPECT_GT(band.left, kWidth / 2) << "the photo floats right";
    ASSERT_FALSE(page.titles.empty());
    EXPECT_EQ("制作二维码", page.titles.back());

    // The introduction box: 360 px of text inside a white box with a border from x = 12. Its
    // Chinese text has no spaces; it must wrap into several lines inside the box, and no text may
    // run into the gap between the box and the photo.
    const Box white = FindColour(page, 0xFFFFFF, 0, 30, kWidth / 2 + 80, kHeight);
    ASSERT_FALSE(white.Empty());
    int lines = 0;
    bool inLine = false;
    for (int y = white.top; y <= white.bottom; ++y) {
        bool dark = false;
        for (int x = white.left; x <= white.right && !dark; ++x)
            dark = Dark(page.Pixel(x, y));
        if (dark && !inLine)
            ++lines;
        inLine = dark;
        for (int x = white.right + 4; x < band.left - 4; ++x)
            ASSERT_FALSE(Dark(page.Pixel(x, y))) << "text outside the box at " << x << "," << y;
    }
    EXPECT_GE(lines, 3) << "the Chinese paragraph wraps";
    EXPECT_LE(white.right, 12 + 360 + 2 * 6 + 2 + 2);
}

constexpr uint32_t kLogoDisc = 0xF57C00;     // the logo's opaque disc
constexpr uint32_t kPageBackground = 0xF4F6F8;
constexpr uint32_t kTileYellow = 0xFFD54F;   // the squares of the strip's background picture
constexpr uint32_t kTileBrown = 0x795548;

TEST_F(LumenPageTest, LabelPageDrawsItsPngLogoJpegPhotoAndBackgroundPicture)
{
    ASSERT_TRUE(page.Load(PageUrl("label.html")));
    page.Settle();
    Save(page, L"label-images.png");

    // The PNG logo: its disc opaque, its ring half-transparent black over the page's background,
    // its corners fully transparent (their colour, magenta, never shows).
    const Box disc = FindColour(page, kLogoDisc, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(disc.Empty()) << "logo";
    EXPECT_NEAR(28, disc.right - disc.left + 1, 2);
    const int x = disc.CentreX(), y = disc.CentreY();
    EXPECT_TRUE(Near(page.Pixel(x, y - 16), 0x7A7B7C, 6)) << std::hex << page.Pixel(x, y - 16);
    EXPECT_TRUE(Near(page.Pixel(x - 19, y - 19), kPageBackground, 2)) << std::hex << page.Pixel(x - 19, y - 19);
    EXPECT_TRUE(FindColour(page, 0xFF00FF, 0, 0, kWidth, kHeight).Empty());

    // The JPEG photo: its band across the whole width, eight rows high, the gradient above it.
    const Box band = FindColour(page, kPhotoBand, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(band.Empty()) << "photo";
    EXPECT_EQ(96, band.right - band.left + 1);
    EXPECT_EQ(8, band.bottom - band.top + 1);
    EXPECT_TRUE(Near(page.Pixel(band.left, band.top - 24), 0x3C78C8, 12)) << std::hex << page.Pixel(band.left, band.top - 24);

    // The strip's background picture, repeated: squares of four dots, yellow and brown in turn.
    const Box strip = FindColour(page, kTileYellow, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(strip.Empty()) << "background picture";
    EXPECT_GT(strip.right - strip.left, 400);
    EXPECT_EQ(16, strip.bottom - strip.top + 1);
    for (int step = 0; step < 6; ++step) {
        const uint32_t expected = step % 2 == 0 ? kTileYellow : kTileBrown;
        for (int dx = 0; dx < 4; ++dx)
            EXPECT_TRUE(Near(page.Pixel(strip.left + 4 * step + dx, strip.top + 1), expected, 2)) << step << "," << dx;
    }
}

TEST_F(LumenPageTest, ClickOnPrintButtonSendsPrintQRCodeWithCopiesArchiveAndOrigin)
{
    ASSERT_TRUE(page.Load(PageUrl("label.html")));
    page.Settle();
    const Box button = FirstButton(page, kGreen);
    ASSERT_FALSE(button.Empty());
    page.Click(button.CentreX(), button.CentreY());
    ASSERT_TRUE(page.WaitFor([&] { return !page.messages.empty(); }, 10000));
    const BridgeMessage& m = page.messages[0];
    EXPECT_EQ("PrintQRCode", m.name);
    EXPECT_EQ((std::vector<std::string>{"2", ArchiveUrl()}), m.args);
    EXPECT_EQ(PageUrl("label.html"), m.frameUrl);
    EXPECT_TRUE(m.mainFrame);
    EXPECT_TRUE(page.loadErrors.empty());

    const Box refresh = FirstButton(page, kBlue);
    page.Click(refresh.CentreX(), refresh.CentreY());
    ASSERT_TRUE(page.WaitFor([&] { return page.messages.size() > 1; }, 10000));
    EXPECT_EQ("RefreshPrintQRCode", page.messages[1].name);
    EXPECT_TRUE(page.messages[1].args.empty());
}

TEST_F(LumenPageTest, ScriptsReachTheBridgeFromThePageAndFromTheProgram)
{
    ASSERT_TRUE(page.Load(PageUrl("label.html")));
    page.Settle();
    // The third button runs the page's script, which navigates to the bridge.
    // The program's script first, while the page is as it loaded.
    page.Process().ExecuteScript("bridge('RefreshPrintQRCode', []);");
    ASSERT_TRUE(page.WaitFor([&] { return !page.messages.empty(); }, 10000)) << "script from the program";
    EXPECT_EQ("RefreshPrintQRCode", page.messages[0].name);
    EXPECT_EQ(PageUrl("label.html"), page.messages[0].frameUrl);
    EXPECT_TRUE(page.messages[0].mainFrame);
    page.messages.clear();

    const Box first = FirstButton(page, kGreen);
    ASSERT_FALSE(first.Empty());
    const Box scripted = FindColour(page, kGreen, first.right + 40, first.top, kWidth, first.bottom + 1);
    ASSERT_FALSE(scripted.Empty());
    page.Click(scripted.CentreX(), scripted.CentreY());
    ASSERT_TRUE(page.WaitFor([&] { return !page.messages.empty(); }, 10000));
    EXPECT_EQ("PrintQRCode", page.messages[0].name);
    EXPECT_EQ((std::vector<std::string>{"3", ArchiveUrl()}), page.messages[0].args);
    EXPECT_EQ(PageUrl("label.html"), page.messages[0].frameUrl);
    EXPECT_TRUE(page.messages[0].mainFrame);

    page.WaitFor([] { return false; }, 500);
    EXPECT_EQ(1u, page.messages.size()) << "one click, one message";

}

constexpr uint32_t kFrameTopLink = 0xC62828;    // the frame's link aimed at the top window
constexpr uint32_t kFrameSelfScript = 0xEF6C00;  // the frame's script sending the frame itself
constexpr uint32_t kFrameTopScript = 0x6A1B9A;   // the frame's script sending the top window

// A frame inside a page calls the bridge: the message names the frame's document, never the page
// around it, whichever window the frame's link or script sends there; and the page goes on.
TEST_F(LumenPageTest, ABridgeCallFromAFrameNamesTheFrameNotThePageAroundIt)
{
    const std::string otherOrigin = "http://localhost:" + std::to_string(Sim().Port("files")) + "/browser/frame.html";
    const std::string sameOrigin = PageUrl("frame.html");
    const struct {
        const char* what;
        std::string frame;
        uint32_t button;
        bool sends;
    } cases[] = {
        {"a link of a frame of another origin aimed at the top window", otherOrigin, kFrameTopLink, true},
        {"a script of a frame of another origin sending the frame", otherOrigin, kFrameSelfScript, true},
        {"a script of a frame of another origin sending the top window", otherOrigin, kFrameTopScript, false},
        {"a link of a frame of the page's own server aimed at the top window", sameOrigin, kFrameTopLink, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page.messages.clear();
        ASSERT_TRUE(page.Load(PageUrl("framed.html?frame=" + c.frame)));
        page.Settle();
        const Box button = FirstButton(page, c.button);
        ASSERT_FALSE(button.Empty()) << "the frame's button";
        page.Click(button.CentreX(), button.CentreY());
        page.WaitFor([&] { return !page.messages.empty(); }, c.sends ? 10000 : 1500);
        ASSERT_EQ(c.sends ? 1u : 0u, page.messages.size());
        if (c.sends) {
            EXPECT_EQ("PrintQRCode", page.messages[0].name);
            EXPECT_EQ((std::vector<std::string>{"1", ArchiveUrl()}), page.messages[0].args);
            EXPECT_EQ(c.frame, page.messages[0].frameUrl);
            EXPECT_FALSE(page.messages[0].mainFrame);
        }
        // The page around the frame is still drawn and answers the mouse.
        page.Process().Mouse(0, 0, button.CentreX(), button.CentreY(), 0, 0);
        page.Process().Invalidate();
        page.Settle();
        EXPECT_FALSE(page.gone) << "the page process ended";
        EXPECT_TRUE(Near(page.Pixel(kWidth - 3, kHeight - 3), 0xE8F5E9)) << std::hex << page.Pixel(kWidth - 3, kHeight - 3);
    }
    EXPECT_TRUE(page.loadErrors.empty());
}

TEST_F(LumenPageTest, OtherPagesLoadAndRender)
{
    struct Case {
        const char* path;
        const wchar_t* picture;
        const char* endsAt;
        const char* title;
    } cases[] = {
        {"second.html", L"second.png", "/browser/second.html", "第二页"},
        {"redirect", L"redirect.png", "/browser/second.html", "第二页"},
        {"gbk.html", L"gbk.png", "/browser/gbk.html", "旧页面"},  // decoded through the code page conversions
        {"no-such-page", L"404.png", "/browser/no-such-page", "404"},  // an HTTP error page still loads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(page.Load(PageUrl(c.path)));
        page.Settle();
        Save(page, c.picture);
        const std::string& end = page.loadEnds.back();
        EXPECT_EQ(c.endsAt, end.substr(end.size() - std::string(c.endsAt).size()));
        ASSERT_FALSE(page.titles.empty());
        EXPECT_EQ(c.title, page.titles.back());
    }
    EXPECT_TRUE(page.loadErrors.empty());
    EXPECT_TRUE(Near(page.Pixel(kWidth - 3, kHeight - 3), 0xFFFFFF)) << "the 404 page is drawn";
}

TEST_F(LumenPageTest, RefusedConnectionAndUntrustedCertificateAreLoadErrors)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
    EXPECT_FALSE(page.Load(refused));
    ASSERT_EQ(1u, page.loadErrors.size());
    EXPECT_EQ(refused, page.loadErrors[0].url);

    SimulatorControl unknown("CEF_TLS_UNKNOWN");
    const std::string untrusted = "https://localhost:" + std::to_string(unknown.Port("api_tls")) + "/";
    EXPECT_FALSE(page.Load(untrusted));
    ASSERT_EQ(2u, page.loadErrors.size());
    EXPECT_EQ(untrusted, page.loadErrors[1].url);

    SimulatorControl trusted("CEF_TLS_TRUSTED");
    EXPECT_TRUE(page.Load("https://localhost:" + std::to_string(trusted.Port("api_tls")) + "/"))
        << "a certificate of the trusted authority loads";
    EXPECT_FALSE(page.gone);
}

TEST_F(LumenPageTest, AKilledLumenhostIsReportedAndTheParentGoesOn)
{
    ASSERT_TRUE(page.Load(PageUrl("second.html")));
    ASSERT_TRUE(TerminateProcess(page.Process().ProcessHandle(), 9));
    ASSERT_TRUE(page.WaitFor([&] { return page.gone; }, 10000));
    EXPECT_FALSE(page.Process().Running());

    PageSession again(kWidth, kHeight);
    ASSERT_TRUE(again.Started());
    EXPECT_TRUE(again.Load(PageUrl("second.html")));
}

TEST(LumenParentTest, LumenhostEndsWithItsParent)
{
    EXPECT_TRUE(PageProcessEndsWithItsParent("lumen-test-parent"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--lumen-test-parent") {
        lumen::LumenProcess process(nullptr);
        if (!process.Start(lumen::LumenProcess::DefaultProgram(), 320, 240))
            return 1;
        ServeAsPageProcessParent(process.ProcessId());
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
