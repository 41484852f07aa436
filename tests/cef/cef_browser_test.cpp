// The browser library's API over Lumenhost.exe, against the simulator's browser pages: start-up
// and its switches, the page process started ahead, a browser's paint, the bridge, scripts,
// failed loads, a killed page process, closing, no page process left by any way out, and what the
// page process inherits.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserPump.h"
#include "CefContext.h"
#include "LumenBrowser.h"
#include "PageProcessParent.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "cef/CefApp.h"
#include "cef/CefClient.h"
#include "cef/CefTask.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kGreen = 0x2E7D32;  // the label page's print buttons

// A function-local static, so a single SimulatorControl is built on first use and shared by every
// test here; SetUp resets it before each test rather than building a new one.
SimulatorControl& Sim()
{
    static SimulatorControl sim("CEF_SIM_PORTS");
    return sim;
}

std::string PageUrl(const std::string& name)
{
    return "http://127.0.0.1:" + std::to_string(Sim().Port("files")) + "/browser/" + name;
}

// Appends two switches and then copies the whole command line into seen, so CefStartTest's exact
// string depends on the order of these two appends. program is public so a test can swap in a name
// that exists only in the current folder.
class SwitchRecorder : public CefApp {
public:
    void OnBeforeCommandLineProcessing(const CefString& processType, CefRefPtr<CefCommandLine> commandLine) override
    {
        commandLine->AppendSwitch("--disable-gpu");
        commandLine->AppendSwitchWithValue("--browser-subprocess-path", program);
        seen = commandLine->GetCommandLineString().ToWString();
    }
    std::wstring program = L"Lumenhost.exe";
    std::wstring seen;
    IMPLEMENT_REFCOUNTING(SwitchRecorder);
};

// One received process message, with every argument read through GetString, so an entry that is
// not a string shows up as empty text.
struct Message {
    std::string name;
    std::vector<std::string> args;
    std::string source;
    bool mainFrame;
    CefProcessId process;
};

struct Error {
    ErrorCode code;
    std::string url;
    std::string text;
};

// A client that keeps what it hears and the last view.
class RecordingClient : public CefClient,
                        public CefRenderHandler,
                        public CefDisplayHandler,
                        public CefLifeSpanHandler,
                        public CefLoadHandler {
public:
    // Each getter returns this, so every handler's callbacks land on the one object and its
    // recorded fields.
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

    // Reads viewWidth and viewHeight each time it is asked, so the resize test sets them first and
    // then calls WasResized to get paints at the new size.
    bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override
    {
        rect = CefRect(0, 0, viewWidth, viewHeight);
        return true;
    }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList&, const void* buffer, int width,
                 int height) override
    {
        // uiThread was taken when the client was built on the test thread, so this checks that
        // paints arrive only on the thread that pumps.
        EXPECT_EQ(GetCurrentThreadId(), uiThread);
        // Counted before the PET_VIEW filter, so popup paints count too; Open's settle loop and
        // the hidden-view test watch this counter.
        ++paints;
        if (type != PET_VIEW)
            return;
        paintWidth = width;
        paintHeight = height;
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        // Copies four bytes per pixel; a 640 x 480 paint copies 1,228,800 bytes. firstView keeps
        // only the first view paint, which the spare-process test checks is not all white.
        view.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
        if (firstView.empty())
            firstView = view;
    }
    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override { titles.push_back(title.ToString()); }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { created.push_back(browser->GetIdentifier()); }
    // Returning false lets the close go on; the count lets the close test expect exactly one call.
    bool DoClose(CefRefPtr<CefBrowser>) override
    {
        ++doCloses;
        return false;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { closed.push_back(browser->GetIdentifier()); }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override
    {
        loadEnds.push_back(frame->GetURL().ToString());
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString& text,
                     const CefString& failedUrl) override
    {
        errors.push_back({code, failedUrl.ToString(), text.ToString()});
    }
    // Returning true marks the message as handled. The source URL and main-frame flag are kept so
    // tests can tell a frame's call from the page's.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId process,
                                  CefRefPtr<CefProcessMessage> message) override
    {
        Message m{message->GetName().ToString(), {}, message->GetSourceUrl().ToString(), message->IsSourceMainFrame(),
                  process};
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        for (size_t i = 0; i < list->GetSize(); ++i)
            m.args.push_back(list->GetString(i).ToString());
        messages.push_back(m);
        return true;
    }

    // The view is stored B, G, R, A, so p[2] is red and the result reads 0xRRGGBB. Pixel (1, 0)
    // reads bytes 4 to 7. Callers must stay inside the last painted size, after at least one view
    // paint.
    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = &view[(static_cast<size_t>(y) * paintWidth + x) * 4];
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    // The first pixel of a colour from the top left; false when there is none.
    bool Find(uint32_t rgb, int& x, int& y) const
    {
        // The loop variables are the out parameters, so on a match x and y already hold the first
        // hit in row-major order: the topmost row, then the leftmost pixel in it.
        for (y = 0; y < paintHeight; ++y)
            for (x = 0; x < paintWidth; ++x)
                if (Pixel(x, y) == rgb)
                    return true;
        return false;
    }

    // Captured when the fixture builds the client, which happens on the test thread before SetUp.
    DWORD uiThread = GetCurrentThreadId();
    int viewWidth = kWidth;
    int viewHeight = kHeight;
    int paints = 0;
    int paintWidth = 0;
    int paintHeight = 0;
    std::vector<uint8_t> view;
    std::vector<uint8_t> firstView;
    std::vector<std::string> titles;
    std::vector<int> created;
    int doCloses = 0;
    std::vector<int> closed;
    std::vector<std::string> loadEnds;
    std::vector<Error> errors;
    std::vector<Message> messages;
    IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Every test gets a reset simulator and a freshly initialised library, and ends with CefShutdown,
// so each test starts with a new page process started ahead.
class CefBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sim().Reset();
        // A new SwitchRecorder each time; the reference count holds it for as long as the library
        // keeps it.
        ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), CefSettings(), new SwitchRecorder, nullptr));
    }
    void TearDown() override
    {
        // Tests that close their own browser set browser to null, so this forced close is skipped
        // for them.
        if (browser)
            browser->GetHost()->CloseBrowser(true);
        // Gives OnBeforeClose up to 5000 ms before shutdown; the result is not asserted, so a slow
        // close does not fail the test here.
        PumpUntil([&] { return !browser || !client->closed.empty(); }, 5000);
        browser = nullptr;
        CefShutdown();
    }

    // A browser of kWidth x kHeight that loaded a page and painted it.
    void Open(const std::string& page)
    {
        // Windowless with the fixture's size, so the first paints can be compared against kWidth x
        // kHeight.
        CefWindowInfo info;
        info.SetAsWindowless(nullptr, true);
        info.width = kWidth;
        info.height = kHeight;
        browser = CefBrowserHost::CreateBrowserSync(info, client.get(), PageUrl(page), CefBrowserSettings(), nullptr);
        ASSERT_TRUE(browser);
        // Either outcome ends the wait. The message after the next assertion reads errors[0] only
        // when that assertion fails, and it fails only when errors is not empty.
        ASSERT_TRUE(PumpUntil([&] { return !client->loadEnds.empty() || !client->errors.empty(); }));
        ASSERT_TRUE(client->errors.empty()) << client->errors[0].text;
        // Painting settles once no frame came for a while.
        int seen = -1;
        // Settled when the paint count is unchanged between two checks and above zero; for
        // example, counts 0, 3, 5, 5 stop on the second 5.
        PumpUntil([&] {
            const bool settled = seen == client->paints && client->paints > 0;
            seen = client->paints;
            return settled;
        }, 10000);
        PumpFor(300);
    }

    HANDLE PageProcess() { return PageProcessOf(browser); }
    // Casts the host to cefimpl::LumenBrowser, so this works only for browsers this library
    // created.
    static HANDLE PageProcessOf(CefRefPtr<CefBrowser> of)
    {
        return static_cast<cefimpl::LumenBrowser*>(of->GetHost().get())->Process().ProcessHandle();
    }

    CefRefPtr<RecordingClient> client = new RecordingClient;
    CefRefPtr<CefBrowser> browser;
};

TEST_F(CefBrowserTest, ABrowserPaintsItsPageAndAClickOnABridgeButtonBringsTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(Open("label.html"));
    // Checked immediately after Open, so OnAfterCreated must already have run by the time the
    // browser was returned.
    ASSERT_EQ(1u, client->created.size()) << "OnAfterCreated before CreateBrowserSync returned";
    EXPECT_EQ(browser->GetIdentifier(), client->created[0]);
    EXPECT_EQ(kWidth, client->paintWidth);
    EXPECT_EQ(kHeight, client->paintHeight);
    ASSERT_FALSE(client->titles.empty());
    EXPECT_EQ("制作二维码", client->titles.back());
    EXPECT_EQ(PageUrl("label.html"), browser->GetMainFrame()->GetURL().ToString());

    int x = 0, y = 0;
    ASSERT_TRUE(client->Find(kGreen, x, y)) << "the print button is painted";
    CefMouseEvent at;
    // Offset by six pixels so the click lands inside the button rather than on the top-left pixel
    // where Find stopped.
    at.x = x + 6;
    at.y = y + 6;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    // The move comes first, then a press (mouseUp false) and a release (true), each with a click
    // count of 1.
    host->SendMouseMoveEvent(at, false);
    host->SendMouseClickEvent(at, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(at, MBT_LEFT, true, 1);
    ASSERT_TRUE(PumpUntil([&] { return !client->messages.empty(); }, 10000));
    const Message& m = client->messages[0];
    EXPECT_EQ("PrintQRCode", m.name);
    // Built from the same simulator port as the page, so the page's link must carry the
    // simulator's host and port.
    const std::string archive = "http://127.0.0.1:" + std::to_string(Sim().Port("files")) + "/qr/Labels.ZIP";
    // The arguments are the copy count "2" and the archive URL.
    EXPECT_EQ((std::vector<std::string>{"2", archive}), m.args);
    EXPECT_EQ(PageUrl("label.html"), m.source);
    EXPECT_TRUE(m.mainFrame);
    EXPECT_EQ(PID_RENDERER, m.process);

    // A script of the program reaches the page, which calls the bridge from it.
    browser->GetMainFrame()->ExecuteJavaScript("bridge('RefreshPrintQRCode', []);", "", 0);
    ASSERT_TRUE(PumpUntil([&] { return client->messages.size() > 1; }, 10000));
    EXPECT_EQ("RefreshPrintQRCode", client->messages[1].name);
    EXPECT_TRUE(client->messages[1].args.empty());
}

TEST_F(CefBrowserTest, TheFirstBrowserTakesThePageProcessStartedAheadAndLaterOnesStartTheirOwn)
{
    // Taken before any browser exists, so this handle belongs to the process CefInitialize
    // started.
    const HANDLE spare = cefimpl::SparePageProcessHandle();
    ASSERT_NE(nullptr, spare) << "started by CefInitialize";
    const DWORD spareId = GetProcessId(spare);
    ASSERT_NO_FATAL_FAILURE(Open("label.html"));
    // Compares process IDs rather than handles, because the two handles need not have the same
    // value.
    EXPECT_EQ(spareId, GetProcessId(PageProcess()));
    EXPECT_EQ(nullptr, cefimpl::SparePageProcessHandle()) << "taken once, not started again";
    // It was started before the browser's size was known: it paints at the browser's size, and
    // its first frame is already the page, not an empty view.
    EXPECT_EQ(kWidth, client->paintWidth);
    EXPECT_EQ(kHeight, client->paintHeight);
    ASSERT_FALSE(client->firstView.empty());
    // A white frame has every byte at 0xFF, alpha included, so any other byte shows the page was
    // already drawn.
    EXPECT_TRUE(std::any_of(client->firstView.begin(), client->firstView.end(), [](uint8_t b) { return b != 0xFF; }))
        << "the first frame is all white";

    // A separate client, so the second browser's loads and closes do not mix with the fixture's
    // records.
    CefRefPtr<RecordingClient> other = new RecordingClient;
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, true);
    info.width = kWidth;
    info.height = kHeight;
    CefRefPtr<CefBrowser> second =
        CefBrowserHost::CreateBrowserSync(info, other.get(), PageUrl("second.html"), CefBrowserSettings(), nullptr);
    ASSERT_TRUE(second);
    EXPECT_TRUE(PumpUntil([&] { return !other->loadEnds.empty(); }));
    EXPECT_NE(spareId, GetProcessId(PageProcessOf(second)));
    EXPECT_EQ(nullptr, cefimpl::SparePageProcessHandle());
    // The fixture's TearDown only closes browser, so this second one is closed and waited for
    // here.
    second->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(PumpUntil([&] { return !other->closed.empty(); }, 5000));
}

TEST_F(CefBrowserTest, APageProcessStartedAheadThatEndedIsReplacedWithoutAFailedLoad)
{
    const HANDLE spare = cefimpl::SparePageProcessHandle();
    ASSERT_NE(nullptr, spare);
    const DWORD spareId = GetProcessId(spare);
    ASSERT_TRUE(TerminateProcess(spare, 9));
    // Waits until the spare process has really ended, so Open meets a dead spare rather than one
    // that is still exiting.
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(spare, 5000));
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    EXPECT_NE(spareId, GetProcessId(PageProcess()));
}

TEST_F(CefBrowserTest, AResizedViewIsPaintedAtItsNewSize)
{
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    client->viewWidth = 400;
    client->viewHeight = 300;
    browser->GetHost()->WasResized();
    ASSERT_TRUE(PumpUntil([&] { return client->paintWidth == 400 && client->paintHeight == 300; }, 10000));

    // Invalidate paints the whole view again; nothing is painted while hidden.
    browser->GetHost()->WasHidden(true);
    // Lets paints already in flight finish, so before does not count a paint that started before
    // hiding.
    PumpFor(300);
    const int before = client->paints;
    // While hidden, the paint count must stay at before even after an explicit invalidate.
    browser->GetHost()->Invalidate(PET_VIEW);
    PumpFor(500);
    EXPECT_EQ(before, client->paints) << "hidden";
    browser->GetHost()->WasHidden(false);
    EXPECT_TRUE(PumpUntil([&] { return client->paints > before; }, 5000)) << "shown again";
}

TEST_F(CefBrowserTest, RefusedConnectionIsALoadError)
{
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    // The query string checks that the failed URL is reported exactly as it was given.
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x?ticket=1";
    browser->GetMainFrame()->LoadURL(refused);
    ASSERT_TRUE(PumpUntil([&] { return !client->errors.empty(); }));
    EXPECT_EQ(refused, client->errors[0].url);
    EXPECT_NE(ERR_NONE, client->errors[0].code);
    // The error must be a real failure code, neither no error nor aborted.
    EXPECT_NE(ERR_ABORTED, client->errors[0].code);
}

TEST_F(CefBrowserTest, PagesLoadFromFilesOfTheProgramFolder)
{
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    // The result is not checked; the folder may already exist from an earlier run.
    CreateDirectoryW((ProgramFolder() + L"html").c_str(), nullptr);
    WriteFileBytes(ProgramFolder() + L"html\\404.html",
                   "<html><head><meta charset=\"utf-8\"><title>出错了</title></head><body>出错了</body></html>");
    const std::string page = "file:///" + CefString(ProgramFolder()).ToString() + "html/404.html";
    // Cleared so the wait below sees only this file load and not the earlier page's end.
    client->loadEnds.clear();
    browser->GetMainFrame()->LoadURL(page);
    ASSERT_TRUE(PumpUntil([&] { return !client->loadEnds.empty() || !client->errors.empty(); }));
    ASSERT_TRUE(client->errors.empty()) << client->errors[0].text;
    ASSERT_FALSE(client->titles.empty());
    EXPECT_EQ("出错了", client->titles.back());
}

TEST_F(CefBrowserTest, AKilledPageProcessIsALoadErrorAndTheNextLoadStartsANewOne)
{
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    // Exit code 9; the browser must report the loss as ERR_FAILED for the page it had loaded.
    ASSERT_TRUE(TerminateProcess(PageProcess(), 9));
    ASSERT_TRUE(PumpUntil([&] { return !client->errors.empty(); }, 10000));
    EXPECT_EQ(ERR_FAILED, client->errors[0].code);
    EXPECT_EQ(PageUrl("second.html"), client->errors[0].url);
    EXPECT_TRUE(client->closed.empty()) << "the browser stays";

    client->loadEnds.clear();
    browser->GetMainFrame()->LoadURL(PageUrl("label.html"));
    ASSERT_TRUE(PumpUntil([&] { return !client->loadEnds.empty(); }));
    EXPECT_EQ(PageUrl("label.html"), client->loadEnds[0]);
    // The recovery load adds no second error.
    EXPECT_EQ(1u, client->errors.size());
}

TEST_F(CefBrowserTest, ClosingRunsTheCloseHandlersFromTheWorkStepAndEndsThePageProcess)
{
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    HANDLE process = nullptr;
    // A separate SYNCHRONIZE handle stays valid for the wait below even after the browser lets go
    // of its own handle.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), PageProcess(), GetCurrentProcess(), &process, SYNCHRONIZE, FALSE, 0));
    browser->GetHost()->CloseBrowser(true);
    // Checked right after CloseBrowser returns, so the close handlers must run in a later pumped
    // step.
    EXPECT_TRUE(client->closed.empty()) << "not from inside CloseBrowser";
    ASSERT_TRUE(PumpUntil([&] { return !client->closed.empty(); }, 5000));
    EXPECT_EQ(1, client->doCloses);
    EXPECT_EQ(browser->GetIdentifier(), client->closed[0]);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 5000));
    CloseHandle(process);

    // A closed browser takes no more work.
    browser->GetMainFrame()->LoadURL(PageUrl("label.html"));
    PumpFor(300);
    EXPECT_TRUE(client->errors.empty());
    EXPECT_EQ(1u, client->closed.size());
    browser = nullptr;
}

TEST_F(CefBrowserTest, ABrowserClosedBeforeAnyNavigationEndsItsPageProcess)
{
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, true);
    info.width = kWidth;
    info.height = kHeight;
    // An empty URL means no navigation starts, yet the browser already has a page process to end.
    browser = CefBrowserHost::CreateBrowserSync(info, client.get(), "", CefBrowserSettings(), nullptr);
    ASSERT_TRUE(browser);
    HANDLE process = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), PageProcess(), GetCurrentProcess(), &process, SYNCHRONIZE, FALSE, 0));
    browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return !client->closed.empty(); }, 5000));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 5000));
    EXPECT_TRUE(client->errors.empty()) << "the end of a closed browser's page process is no failed load";
    CloseHandle(process);
    browser = nullptr;
}

TEST_F(CefBrowserTest, CefShutdownEndsThePageProcessNoBrowserTookAtOnce)
{
    // Just after CefInitialize the process may still be starting; a second later it waits ready.
    for (const DWORD startedFor : {0, 1000}) {
        SCOPED_TRACE(startedFor);
        PumpFor(startedFor);
        HANDLE spare = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), cefimpl::SparePageProcessHandle(), GetCurrentProcess(), &spare,
                                    SYNCHRONIZE, FALSE, 0));
        const ULONGLONG before = GetTickCount64();
        CefShutdown();
        // A zero timeout, so the process must already have ended when CefShutdown returns, and
        // within one second.
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(spare, 0));
        EXPECT_LT(GetTickCount64() - before, 1000u);
        CloseHandle(spare);
        ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), CefSettings(), new SwitchRecorder, nullptr));
    }
}

TEST_F(CefBrowserTest, ThePageProcessInheritsNoneOfTheProgramsOtherHandles)
{
    // An inheritable manual-reset event, created signalled.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE event = CreateEventW(&inherit, TRUE, TRUE, nullptr);
    ASSERT_NE(nullptr, event);
    // Started again, so that the page process started ahead comes after the event.
    CefShutdown();
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), CefSettings(), new SwitchRecorder, nullptr));
    ASSERT_NO_FATAL_FAILURE(Open("second.html"));
    // An inherited handle has the same value in the child; a handle there under that value
    // that follows our event's state through every change would be it. One change alone could
    // be met by an event of the child's own that it reset meanwhile.
    HANDLE copy = nullptr;
    bool inherited = false;
    if (DuplicateHandle(PageProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        inherited = true;
        // Six changes alternate reset and set, starting with reset; the first mismatch ends the
        // loop with inherited false.
        for (int change = 0; change < 6 && inherited; ++change) {
            const bool set = change % 2 != 0;
            if (set)
                SetEvent(event);
            else
                ResetEvent(event);
            inherited = WaitForSingleObject(copy, 0) == (set ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT));
        }
        CloseHandle(copy);
    }
    EXPECT_FALSE(inherited);
    CloseHandle(event);
}

TEST_F(CefBrowserTest, TasksPostedFromAnyThreadRunOnTheUiThreadAndWakeIt)
{
    DWORD ranOn = 0;
    std::thread poster([&] { CefPostTask(TID_UI, CefCreateClosureTask([&] { ranOn = GetCurrentThreadId(); })); });
    poster.join();
    // The task must not have run during the post itself on this thread; it runs only when the
    // thread pumps.
    EXPECT_FALSE(CefCurrentlyOn(TID_UI) && ranOn != 0) << "not before the work step";
    // The post left a message for this thread.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000, QS_POSTMESSAGE));
    ASSERT_TRUE(PumpUntil([&] { return ranOn != 0; }, 2000));
    EXPECT_EQ(GetCurrentThreadId(), ranOn);
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    bool elsewhere = true;
    // Another thread must not count as the UI thread.
    std::thread([&] { elsewhere = CefCurrentlyOn(TID_UI); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(CefStartTest, ThePageProgramIsTakenFromTheProgramsFolderNeverTheCurrentOne)
{
    wchar_t saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    const std::wstring elsewhere = MakeTempFolder(L"cefstart");
    // Decoy files in the current folder; only their presence matters.
    WriteFileBytes(elsewhere + L"Lumenhost.exe", "not a program");
    WriteFileBytes(elsewhere + L"Other.exe", "not a program");
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));

    CefRefPtr<SwitchRecorder> app = new SwitchRecorder;
    CefSettings settings;
    // The exact seen string below then holds only the two switches SwitchRecorder appends.
    settings.command_line_args_disabled = 1;  // this program's own switches stay out
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app.get(), nullptr));
    // Resolved against the program's own folder, not the decoy-filled current folder.
    EXPECT_EQ(ProgramFolder() + L"Lumenhost.exe", CefGetSubprocessPath().ToWString());
    EXPECT_EQ(L"--disable-gpu --browser-subprocess-path=Lumenhost.exe", app->seen) << "switches in order";
    // A second CefInitialize fails while the library is already initialised.
    EXPECT_FALSE(CefInitialize(CefMainArgs(), CefSettings(), app.get(), nullptr)) << "once";
    CefShutdown();

    // A name that is only in the current folder is not found.
    app->program = L"Other.exe";
    // Other.exe exists only in the current folder, so start-up fails.
    EXPECT_FALSE(CefInitialize(CefMainArgs(), CefSettings(), app.get(), nullptr));
    CefShutdown();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    // After the failed start, creating a browser returns null.
    EXPECT_FALSE(CefBrowserHost::CreateBrowserSync(info, nullptr, "", CefBrowserSettings(), nullptr))
        << "no browser without the library";

    // Restored before the temp folder is removed.
    SetCurrentDirectoryW(saved);
    RemoveFolder(elsewhere);
}

TEST(CefParentTest, ThePageProcessStartedAheadEndsWithItsParent)
{
    // Uses this same program's --cef-test-parent branch in main as the parent process.
    EXPECT_TRUE(PageProcessEndsWithItsParent("cef-test-parent"));
}

TEST(CefValuesTest, ListEntriesOfAnotherTypeReadAsEmptyText)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("PrintQRCode");
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, "2");
    // An int at index 1 reads back as empty text through GetString.
    list->SetInt(1, 7);
    list->SetString(2, L"标签");
    ASSERT_EQ(3u, list->GetSize());
    EXPECT_EQ(VTYPE_INT, list->GetType(1));
    EXPECT_EQ("", list->GetString(1).ToString());
    EXPECT_EQ("标签", list->GetString(2).ToString());
    // Index 3 is one past the three entries and reads as invalid; index 9 reads as empty text.
    EXPECT_EQ(VTYPE_INVALID, list->GetType(3));
    EXPECT_EQ("", list->GetString(9).ToString());
}

}  // namespace

int main(int argc, char** argv)
{
    // The run started with this switch initialises the library and serves as the parent of its
    // spare page process, passing that process's ID.
    if (argc > 1 && std::string(argv[1]) == "--cef-test-parent") {
        if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), CefSettings(), nullptr, nullptr))
            return 1;
        ServeAsPageProcessParent(GetProcessId(cefimpl::SparePageProcessHandle()));
    }
    // Winsock is started once before any test runs.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
