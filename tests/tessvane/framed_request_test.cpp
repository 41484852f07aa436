// A frame inside a page of the page server asks for printing, in the real window with its
// browser: the request is refused, the failure panel says why and nothing is downloaded or
// printed.
#include "LabelClientFixture.h"

#include <soui/SProbe.h>
#include <soui/SRenderTarget.h>

#include "TestText.h"

namespace {

class FramedRequestTest : public LabelClientTest {
protected:
    // The first point of the window drawn in this colour inside the browser control.
    bool FindInBrowser(uint32_t rgb, POINT& at)
    {
        RECT client;
        GetClientRect(Window().m_hWnd, &client);
        soui::SRenderTarget target(client.right, client.bottom);
        Window().RenderTo(&target);
        target.GetDC();
        const RECT view = Browser()->GetWindowRect();
        for (int y = view.top; y < view.bottom; ++y)
            for (int x = view.left; x < view.right; ++x) {
                const BYTE* p = target.GetPixelBits() + y * target.GetStride() + x * 4;
                if ((static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]) == rgb) {
                    at = {x, y};
                    return true;
                }
            }
        return false;
    }
};

TEST_F(FramedRequestTest, APrintRequestOfAFrameInsideThePageServersPageIsRefusedAndPrintsNothing)
{
    const std::wstring files = L"http://127.0.0.1:" + std::to_wstring(m_simulator.Port("files"));
    const std::wstring otherOrigin = L"http://localhost:" + std::to_wstring(m_simulator.Port("files"));
    const uint32_t topLinkRed = 0xC62828;  // the frame's link aimed at the top window
    const struct {
        const char* what;
        std::wstring frame;
    } cases[] = {
        {"a frame of another origin", otherOrigin + L"/browser/frame.html"},
        {"a frame of the page server", files + L"/browser/frame.html"},
    };
    OpenMainWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Browser()->LoadURL(files + L"/browser/framed.html?frame=" + c.frame));
        POINT link = {};
        ASSERT_TRUE(PumpUntil([&] { return FindInBrowser(topLinkRed, link); }, 20000)) << "the frame in the window";
        const LPARAM at = MAKELPARAM(link.x + 6, link.y + 6);
        Window().SendMessage(WM_MOUSEMOVE, 0, at);
        Window().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Window().SendMessage(WM_LBUTTONUP, 0, at);
        ASSERT_TRUE(PumpUntil([this] { return Visible(L"window_printer_fail"); }, 10000));
        EXPECT_TRUE(ShowsFailure(PrintFailure::RefusedPage)) << Utf8(FailureText());
        soui::SProbe::RenderToPng(&Window(), OutputFolder(L"framed_request") + L"refused.png");
        PumpFor(300);
        EXPECT_TRUE(ShowsFailure(PrintFailure::RefusedPage)) << "and nothing follows";
        Click(L"btn_print_return_back");
        EXPECT_TRUE(Visible(L"cef_browser"));
    }
    EXPECT_EQ(0, DownloadsOf("/qr/Labels.ZIP"));
    EXPECT_TRUE(m_printer.Jobs().empty());
}

}  // namespace
