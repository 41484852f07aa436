/*
 * Starts GDI+ and one SApplication, which loads this program's own resources and two named ids,
 * through a gtest global environment, and shuts both down after the run in reverse order. The
 * recording host and subscriber append to an EventLog they only point to, so the log must outlive
 * them. The mouse helpers send messages straight to the host's window procedure, and Click always
 * moves first so hover is settled before the press. PixelAt renders the host into an off-screen
 * target and reads back one pixel.
 */
#include "kit_test_support.h"

#include <gtest/gtest.h>

namespace kit_test {

namespace {

// GDI+ and the application with this program's own resources, for the whole test run.
class KitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
        HINSTANCE module = GetModuleHandleW(nullptr);
        application_ = std::make_unique<soui::SApplication>(module, L"SOUIHOST");
        application_->LoadSystemNamedResource(new soui::SResProviderPE(module));
        // Two named ids, with a count of 2 passed alongside. The layout tests read them back
        // through Name2ID.
        static const soui::SNamedIdEntry namedIds[] = {{L"tab_main", 65536}, {L"turn3d", 65537}};
        application_->InitXmlNamedID(namedIds, 2, TRUE);
        application_->AddResProvider(new soui::SResProviderPE(module), L"uidef:xml_init");
    }

    void TearDown() override
    {
        application_.reset();
        Gdiplus::GdiplusShutdown(token_);
    }

private:
    ULONG_PTR token_ = 0;
    std::unique_ptr<soui::SApplication> application_;
};

// Registering at namespace scope happens before main, so gtest runs SetUp before the first test.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace

void PrintTo(const SeenEvent& e, std::ostream* out)
{
    *out << testing::PrintToString(e.seenBy) << " " << e.id << " " << testing::PrintToString(e.sender);
}

BOOL RecordingHost::OnFireEvent(soui::EventArgs* e)
{
    log_->push_back({L"host", e->id, e->nameFrom});
    // With answer false, every event is reported as not handled.
    return answer ? TRUE : FALSE;
}

bool RecordingSubscriber::OnEvent(soui::EventArgs* e)
{
    log_->push_back({name_, e->id, e->nameFrom});
    if (stopBubble)
        e->bubbleUp = false;
    return true;
}

POINT CenterOf(soui::SWindow* window)
{
    RECT rect = window->GetWindowRect();
    // Integer midpoint; for example, a rectangle from 20 to 120 gives 70.
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void MouseMove(soui::SHostWnd* host, POINT point)
{
    // wParam 0 means no mouse button is held during the move.
    host->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
}

void Click(soui::SHostWnd* host, POINT point)
{
    MouseMove(host, point);
    host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
}

DWORD PixelAt(soui::SHostWnd* host, POINT point)
{
    RECT client;
    GetClientRect(host->m_hWnd, &client);
    soui::SRenderTarget target(client.right, client.bottom);
    host->RenderTo(&target);
    target.GetDC();
    // Each pixel takes 4 bytes and a row takes GetStride bytes. Bytes 2, 1 and 0 are reassembled
    // as red, green and blue, and byte 3 is ignored.
    const BYTE* pixel = target.GetPixelBits() + point.y * target.GetStride() + point.x * 4;
    return (static_cast<DWORD>(pixel[2]) << 16) | (static_cast<DWORD>(pixel[1]) << 8) | pixel[0];
}

void PumpMessages()
{
    MSG message;
    // Only messages already queued are handled; the loop returns as soon as the queue is empty,
    // without waiting.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace kit_test
