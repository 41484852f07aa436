// The browser control "cef" in a host window, with a real browser against the simulator's label
// page: painting, a mouse click reaching the page and coming back as on_webview_notify, the
// sender check, resizing and cursors; and, over a recording container, when frames are shown.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soui/SApplication.h>
#include <soui/SHostWnd.h>

#include "BrowserPump.h"
#include "InitCef.h"
#include "SCefWebView.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "UIAdapter.h"
#include "cef/CefTask.h"

namespace {

constexpr uint32_t kGreen = 0x2E7D32;        // the label page's print buttons
constexpr uint32_t kSecondPage = 0xFFF8E1;   // the second page's background
constexpr uint32_t kFrameTopLink = 0xC62828;    // framed.html's frame: its link aimed at the top window
constexpr uint32_t kFrameSelfScript = 0xEF6C00; // and its script sending the frame itself

SimulatorControl& Sim()
{
    static SimulatorControl sim("TESSVANE_SIM_PORTS");
    return sim;
}

std::string PageUrl(const std::string& name)
{
    return "http://127.0.0.1:" + std::to_string(Sim().Port("files")) + "/browser/" + name;
}

std::wstring Wide(const std::string& text)
{
    return CefString(text).ToWString();
}

struct Notice {
    std::wstring name;
    std::vector<std::wstring> args;
    bool refused = false;
};

// A host window holding one browser control 10 pixels inside its client area.
class WebViewHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sim().Reset();
        host = std::make_unique<soui::SHostWnd>();
        host->SetLayoutXml(R"(<host name="webhost" width="660" height="500">
            <root colorBkgnd="#FFFFFF"><cef name="cef_browser" pos="10,10,-10,-10"/></root></host>)");
        ASSERT_TRUE(host->Create(nullptr, 50, 50, 0, 0));
        host->ShowWindow(SW_SHOWNOACTIVATE);
        UpdateWindow(host->m_hWnd);
        view = host->FindChildByName2<SCefWebView>(L"cef_browser");
        ASSERT_NE(nullptr, view);
        view->GetClient()->SetTrustedOrigin(Wide(PageUrl("")));
        view->SubscribeEvent(EVT_WEBVIEW_NOTIFY, soui::Subscriber(std::function<bool(soui::EventArgs*)>(
                                                     [this](soui::EventArgs* e) {
                                                         auto* n = static_cast<EventWebViewNotify*>(e);
                                                         notices.push_back({n->MessageName, n->Arguments, n->Refused});
                                                         return true;
                                                     })));
    }
    void TearDown() override
    {
        if (host && host->IsWindow())
            host->DestroyWindow();
        PumpUntil([] { return GetBrowserCount() == 0; }, 5000);
        EXPECT_EQ(0, GetBrowserCount());
        host.reset();
    }

    // The host as drawn now, 0xRRGGBB.
    uint32_t HostPixel(int x, int y)
    {
        RECT client;
        GetClientRect(host->m_hWnd, &client);
        soui::SRenderTarget target(client.right, client.bottom);
        host->RenderTo(&target);
        target.GetDC();
        const BYTE* p = target.GetPixelBits() + y * target.GetStride() + x * 4;
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    // The first host point of a colour inside the control, found on a fresh drawing.
    bool FindInView(uint32_t rgb, POINT& at)
    {
        RECT client;
        GetClientRect(host->m_hWnd, &client);
        soui::SRenderTarget target(client.right, client.bottom);
        host->RenderTo(&target);
        target.GetDC();
        const RECT rect = view->GetWindowRect();
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                const BYTE* p = target.GetPixelBits() + y * target.GetStride() + x * 4;
                if ((static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]) == rgb) {
                    at = {x, y};
                    return true;
                }
            }
        return false;
    }
    void Load(const std::string& page)
    {
        ASSERT_TRUE(view->CreateBrowser());
        ASSERT_TRUE(view->LoadURL(Wide(PageUrl(page))));
        ASSERT_TRUE(PumpUntil([&] { return view->GetClient()->IsPageLoaded(); }));
    }
    void Click(POINT at)
    {
        host->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    }

    std::unique_ptr<soui::SHostWnd> host;
    SCefWebView* view = nullptr;
    std::vector<Notice> notices;
};

TEST_F(WebViewHostTest, TheLabelPageIsDrawnAndAClickOnItsPrintButtonBecomesOnWebviewNotify)
{
    ASSERT_NO_FATAL_FAILURE(Load("label.html"));
    EXPECT_EQ(1, GetBrowserCount());
    POINT button = {};
    ASSERT_TRUE(PumpUntil([&] { return FindInView(kGreen, button); })) << "the page inside the control";
    {
        RECT client;
        GetClientRect(host->m_hWnd, &client);
        soui::SRenderTarget target(client.right, client.bottom);
        host->RenderTo(&target);
        CreateDirectoryW((ProgramFolder() + L"pages").c_str(), nullptr);
        EXPECT_TRUE(target.SaveToPng(ProgramFolder() + L"pages\\webview-label.png"));
    }

    Click(POINT{button.x + 6, button.y + 6});
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(L"PrintQRCode", notices[0].name);
    const std::wstring archive = Wide("http://127.0.0.1:" + std::to_string(Sim().Port("files")) + "/qr/Labels.ZIP");
    EXPECT_EQ((std::vector<std::wstring>{L"2", archive}), notices[0].args);

    // The host leaves the cursor to the control, which keeps the browser's.
    host->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(button.x, button.y));
    EXPECT_EQ(TRUE, host->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(host->m_hWnd),
                                      MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));

    // Pressed inside and dragged out, the control holds the capture and the browser's cursors
    // still apply; out of the control without the capture they do not until the mouse is back.
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), hand = LoadCursorW(nullptr, IDC_HAND);
    const POINT blank = {300, 400}, outside = {3, 3};
    host->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(blank.x, blank.y));
    host->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(blank.x, blank.y));
    host->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(outside.x, outside.y));
    SetCursor(arrow);
    view->OnCursorChange(nullptr, hand);
    EXPECT_EQ(hand, GetCursor()) << "captured";
    host->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(outside.x, outside.y));
    host->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(outside.x, outside.y));
    SetCursor(arrow);
    view->OnCursorChange(nullptr, hand);
    EXPECT_EQ(arrow, GetCursor()) << "left without the capture";
    host->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(blank.x, blank.y));
    view->OnCursorChange(nullptr, hand);
    EXPECT_EQ(hand, GetCursor()) << "back in";
    PumpFor(300);
    EXPECT_EQ(1u, notices.size()) << "no message from pressing on the page's empty part";
}

// The test's state for the timer procedures below.
SCefWebView* g_timedView = nullptr;

void CALLBACK CallBridgeOnceLoaded(HWND, UINT, UINT_PTR, DWORD)
{
    static bool sent = false;
    if (!sent && g_timedView->GetClient()->IsPageLoaded()) {
        sent = true;
        g_timedView->ExecuteJavaScript(L"bridge('RefreshPrintQRCode', []);");
    }
}

void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(1);
}

TEST_F(WebViewHostTest, TheKitsOwnLoopRunsTheBrowserWithoutAnyOtherPump)
{
    ASSERT_TRUE(view->CreateBrowser());
    ASSERT_TRUE(view->LoadURL(Wide(PageUrl("label.html"))));
    // Once the page has loaded, a script of the program calls the bridge; the notice ends the
    // loop. The loop gives up after 20 s.
    g_timedView = view;
    SetTimer(host->m_hWnd, 1, 100, &CallBridgeOnceLoaded);
    SetTimer(host->m_hWnd, 2, 20000, &GiveUp);
    view->SubscribeEvent(EVT_WEBVIEW_NOTIFY, soui::Subscriber(std::function<bool(soui::EventArgs*)>(
                                                 [](soui::EventArgs*) {
                                                     PostQuitMessage(0);
                                                     return true;
                                                 })));
    EXPECT_EQ(0, CUIAdapter::GetInstance()->Run(host->m_hWnd));
    KillTimer(host->m_hWnd, 1);
    KillTimer(host->m_hWnd, 2);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(L"RefreshPrintQRCode", notices[0].name);
}

TEST_F(WebViewHostTest, PrintMessagesFromAnotherOriginArriveOnlyAsRefused)
{
    view->GetClient()->SetTrustedOrigin(L"http://127.0.0.1:1/");
    ASSERT_NO_FATAL_FAILURE(Load("label.html"));
    view->ExecuteJavaScript(L"bridge('PrintQRCode', ['2', 'http://127.0.0.1:1/qr/a.zip']);");
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, 10000)) << "the refusal is told";
    EXPECT_EQ(L"PrintQRCode", notices[0].name);
    EXPECT_TRUE(notices[0].refused);
    notices.clear();

    view->GetClient()->SetTrustedOrigin(Wide(PageUrl("")));
    view->ExecuteJavaScript(L"bridge('RefreshPrintQRCode', []);");
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, 10000)) << "the same call from the page server";
    EXPECT_EQ(L"RefreshPrintQRCode", notices[0].name);
    EXPECT_TRUE(notices[0].args.empty());
    EXPECT_FALSE(notices[0].refused);
}

// The page server's page holds a frame: a print request of the frame arrives only as refused,
// whether the frame comes from another origin or from the page server itself, and whether its
// link aims at the top window or its script sends the frame to the bridge.
TEST_F(WebViewHostTest, PrintRequestsOfAFrameInThePageServersPageArriveOnlyAsRefused)
{
    const std::string otherOrigin = "http://localhost:" + std::to_string(Sim().Port("files")) + "/browser/frame.html";
    const struct {
        const char* what;
        std::string frame;
        uint32_t button;
    } cases[] = {
        {"a link of a frame of another origin aimed at the top window", otherOrigin, kFrameTopLink},
        {"a script of a frame of another origin sending the frame", otherOrigin, kFrameSelfScript},
        {"a link of a frame of the page server aimed at the top window", PageUrl("frame.html"), kFrameTopLink},
    };
    ASSERT_TRUE(view->CreateBrowser());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A page without the frame's colours first, so that the button found is the new page's.
        POINT at = {};
        ASSERT_TRUE(view->LoadURL(Wide(PageUrl("second.html"))));
        ASSERT_TRUE(PumpUntil([&] { return FindInView(kSecondPage, at); }));
        ASSERT_TRUE(view->LoadURL(Wide(PageUrl("framed.html?frame=" + c.frame))));
        ASSERT_TRUE(PumpUntil([&] { return FindInView(c.button, at); })) << "the frame inside the page";
        notices.clear();
        Click(POINT{at.x + 6, at.y + 6});
        ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, 10000));
        EXPECT_EQ(L"PrintQRCode", notices[0].name);
        EXPECT_TRUE(notices[0].refused);
    }
}

TEST_F(WebViewHostTest, AResizedWindowResizesTheBrowser)
{
    ASSERT_NO_FATAL_FAILURE(Load("second.html"));
    POINT any = {};
    ASSERT_TRUE(PumpUntil([&] { return FindInView(kSecondPage, any); }));
    // A point that the control covers only once the window is larger.
    const int x = 700, y = 540;
    RECT window;
    GetWindowRect(host->m_hWnd, &window);
    RECT client;
    GetClientRect(host->m_hWnd, &client);
    SetWindowPos(host->m_hWnd, nullptr, 0, 0, window.right - window.left + 100, window.bottom - window.top + 100,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(PumpUntil([&] { return HostPixel(x, y) == kSecondPage; }, 10000)) << "painted at the new size";
}

TEST_F(WebViewHostTest, TypedKeysReachTheTextFieldOfThePage)
{
    ASSERT_NO_FATAL_FAILURE(Load("typing.html"));
    const RECT rect = view->GetWindowRect();
    const POINT field = {rect.left + 20, rect.top + 15};
    PumpFor(300);
    Click(field);
    for (wchar_t c : std::wstring(L"ab中"))
        host->SendMessage(WM_CHAR, c, 1);
    host->SendMessage(WM_KEYDOWN, VK_LEFT, 1);  // an editing key between characters
    host->SendMessage(WM_CHAR, L'c', 1);
    host->SendMessage(WM_CHAR, L'\r', 1);  // Enter sends the form
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(L"Typed", notices[0].name);
    EXPECT_EQ(std::vector<std::wstring>{L"t=abc中"}, notices[0].args);
}

TEST_F(WebViewHostTest, ARefusedConnectionShowsTheProgramFoldersErrorPage)
{
    CreateDirectoryW((ProgramFolder() + L"html").c_str(), nullptr);
    WriteFileBytes(ProgramFolder() + L"html\\404.html",
                   "<html><head><meta charset=\"utf-8\"><title>出错了</title></head>"
                   "<body style=\"background:#ffe0e0\"><h1>页面加载失败</h1></body></html>");
    ASSERT_TRUE(view->CreateBrowser());
    ASSERT_TRUE(view->LoadURL(Wide("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/device?ticket=T")));
    POINT any = {};
    EXPECT_TRUE(PumpUntil([&] { return FindInView(0xFFE0E0, any); })) << "the error page is shown";
    EXPECT_TRUE(view->GetClient()->IsPageLoaded());
}

// A container that records the drawing a control does outside the paint cycle.
class RecordingContainer : public soui::ISwndContainer {
public:
    HWND GetHostHwnd() override { return nullptr; }
    BOOL OnFireEvent(soui::EventArgs*) override { return FALSE; }
    void OnSetSwndCapture(soui::SWindow* w) override { capture = w; }
    void OnReleaseSwndCapture() override { capture = nullptr; }
    soui::SWindow* GetCapture() override { return capture; }
    void OnSetSwndFocus(soui::SWindow* w) override { focus = w; }
    soui::SWindow* GetFocus() override { return focus; }
    soui::SWindow* GetHover() override { return nullptr; }
    void OnInvalidateRect(const RECT&) override {}
    void OnUpdateWindow() override {}
    void OnRequestRelayout() override {}
    void OnUpdateLayoutIfNeeded() override {}
    void OnSwndUnavailable(soui::SWindow*) override {}
    soui::SRenderTarget* GetRenderTarget(const RECT& rect) override
    {
        drawnAt.push_back(rect);
        return &target;
    }
    void ReleaseRenderTarget(soui::SRenderTarget*) override { ++released; }

    soui::SWindow* capture = nullptr;
    soui::SWindow* focus = nullptr;
    soui::SRenderTarget target{200, 200};
    std::vector<RECT> drawnAt;
    int released = 0;
};

TEST(WebViewFramesTest, FramesAreShownOverTheSnapshotOnlyOnceItExistsAndNotForPopupsOrAfterClosing)
{
    RecordingContainer container;
    SCefWebView view;
    view.SetContainer(&container);
    std::vector<uint32_t> red(40 * 30, 0xFFFF0000);

    view.OnBrowserPaint(nullptr, PET_VIEW, {}, red.data(), 40, 30);
    EXPECT_TRUE(container.drawnAt.empty()) << "before the first size";

    view.Move(RECT{20, 10, 60, 40});
    view.OnBrowserPaint(nullptr, PET_POPUP, {}, red.data(), 40, 30);
    EXPECT_TRUE(container.drawnAt.empty()) << "a drop-down list";
    view.OnBrowserPaint(nullptr, PET_VIEW, {}, red.data(), 40, 30);
    ASSERT_EQ(1u, container.drawnAt.size());
    EXPECT_EQ(20, container.drawnAt[0].left);
    EXPECT_EQ(10, container.drawnAt[0].top);
    EXPECT_EQ(60, container.drawnAt[0].right);
    EXPECT_EQ(40, container.drawnAt[0].bottom);
    EXPECT_EQ(1, container.released);
    container.target.GetDC();
    const BYTE* p = container.target.GetPixelBits() + 25 * container.target.GetStride() + 45 * 4;
    EXPECT_EQ(0xFF, p[2]);
    EXPECT_EQ(0x00, p[1]);

    view.CloseBrowser();
    view.OnBrowserPaint(nullptr, PET_VIEW, {}, red.data(), 40, 30);
    EXPECT_EQ(1u, container.drawnAt.size()) << "closed";
}

TEST(WebViewFramesTest, TheUrlAttributeIsKeptAndLoadingWithoutABrowserLoadsNothing)
{
    SCefWebView view;
    EXPECT_EQ(S_OK, view.SetAttribute(L"URL", L"http://127.0.0.1:1/a", TRUE));
    EXPECT_EQ(L"http://127.0.0.1:1/a", view.GetUrl());
    EXPECT_TRUE(view.LoadURL(L"http://127.0.0.1:1/b")) << "no browser yet";
    EXPECT_EQ(L"http://127.0.0.1:1/a", view.GetUrl());
    EXPECT_FALSE(view.GetClient()->GetBrowser());
    view.ExecuteJavaScript(L"1;");  // nothing to run it in
}

TEST(WebViewFramesTest, AMessageBecomesAnEventWithEveryArgumentAsText)
{
    SCefWebView view;
    std::vector<Notice> notices;
    view.SubscribeEvent(EVT_WEBVIEW_NOTIFY, soui::Subscriber(std::function<bool(soui::EventArgs*)>(
                                               [&](soui::EventArgs* e) {
                                                   auto* n = static_cast<EventWebViewNotify*>(e);
                                                   EXPECT_EQ(10000900, n->GetID());
                                                   EXPECT_EQ(&view, n->sender);
                                                   notices.push_back({n->MessageName, n->Arguments, n->Refused});
                                                   return true;
                                               })));
    EXPECT_EQ(L"on_webview_notify", view.GetEventSet()->GetEventName(EVT_WEBVIEW_NOTIFY));
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("PrintQRCode");
    message->GetArgumentList()->SetString(0, "2");
    message->GetArgumentList()->SetInt(1, 5);
    message->GetArgumentList()->SetString(2, L"标签");
    EXPECT_TRUE(view.OnMessage(nullptr, PID_RENDERER, message));
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(L"PrintQRCode", notices[0].name);
    EXPECT_EQ((std::vector<std::wstring>{L"2", L"", L"标签"}), notices[0].args);
}

TEST(UIAdapterTest, TheLabelClientsClassesAndTheLoopThatRunsTheBrowsersWork)
{
    soui::SApplication* app = CUIAdapter::GetInstance()->GetApplication();
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(L"SOUIHOST", app->GetHostName());
    for (const wchar_t* name : {L"gifplayer", L"freeMoveWindow", L"headctrl", L"cef"})
        EXPECT_TRUE(app->HasWindowClass(name)) << name;
    std::unique_ptr<soui::SWindow> made(app->CreateWindowByName(L"cef"));
    EXPECT_TRUE(made && made->IsClass(L"cef") && made->IsClass(L"window"));
    EXPECT_EQ(1, app->Name2ID(L"bkg_network_error"));
    EXPECT_TRUE(CefCurrentlyOn(TID_UI)) << "the browser library started first";

    // The kit's loops run the browser library's work when idle.
    ASSERT_NE(nullptr, app->GetMsgLoopFactory());
    soui::SMessageLoop* loop = app->GetMsgLoopFactory()->CreateMsgLoop();
    bool ran = false;
    CefPostTask(TID_UI, CefCreateClosureTask([&] {
        ran = true;
        PostQuitMessage(7);
    }));
    EXPECT_EQ(7, loop->Run());
    EXPECT_TRUE(ran);
    app->GetMsgLoopFactory()->DestroyMsgLoop(loop);
}

}  // namespace

// The program's named-ID table.
const soui::SNamedIdEntry* GetNamedIdTable()
{
    static const soui::SNamedIdEntry table[] = {{L"bkg_network_error", 1}, {L"cef_browser", 2}};
    return table;
}

int GetNamedIdCount()
{
    return 2;
}

int main(int argc, char** argv)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ::testing::InitGoogleTest(&argc, argv);
    CUIAdapter::GetInstance()->Init();
    const int result = RUN_ALL_TESTS();
    ShutdownCef();
    return result;
}
