// The label client's browser client: who may send the print messages, the error page, keys
// before and after the first load, the browser count and popups, downloads and the context menu.
// The main browser is a real one (its page process idles on no page); other browsers are
// recording stand-ins.
#include <windows.h>

#include <shlobj.h>

#include <thread>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <gtest/gtest.h>

#include "BrowserHandler.h"
#include "BrowserPump.h"
#include "FakeBrowser.h"
#include "InitCef.h"
#include "cef/CefApp.h"

namespace {

class RecordingMessages : public BrowserHandler::MessageHandler {
public:
    bool OnMessage(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message) override
    {
        names.push_back(message->GetName().ToWString());
        return answer;
    }
    void OnRefusedMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> message) override
    {
        refused.push_back(message->GetName().ToWString());
    }
    std::vector<std::wstring> names;
    std::vector<std::wstring> refused;
    bool answer = true;
};

CefRefPtr<CefProcessMessage> MessageFrom(const std::wstring& name, const std::wstring& source, bool mainFrame = true)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->SetSourceUrl(source);
    message->SetSourceMainFrame(mainFrame);
    return message;
}

std::wstring ErrorPage()
{
    CComBSTR folder;
    QuarneBase::GetAppDir(&folder);
    return L"file:///" + std::wstring(folder, folder.Length()) + L"html/404.html";
}

class BrowserHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        countBefore = GetBrowserCount();
        ASSERT_TRUE(handler->CreateBrowser(nullptr, 10, 20, 330, 260));
        handler->SetMessageHandler(&messages);
        handler->SetTrustedOrigin(L"http://127.0.0.1:8082/");
    }
    void TearDown() override
    {
        handler->CloseAllBrowsers(true);
        PumpUntil([&] { return !handler->GetBrowser(); }, 5000);
        EXPECT_EQ(countBefore, GetBrowserCount());
    }

    CefRefPtr<BrowserHandler> handler = new BrowserHandler;
    RecordingMessages messages;
    int countBefore = 0;
};

TEST_F(BrowserHandlerTest, PrintMessagesComeOnlyFromTheMainBrowsersPageOnThePageServer)
{
    CefRefPtr<CefBrowser> main = handler->GetBrowser();
    CefRefPtr<FakeBrowser> other = new FakeBrowser(100000, false);
    CefRefPtr<FakeBrowser> popup = new FakeBrowser(100001, true);
    const std::wstring page = L"http://127.0.0.1:8082/auth/hd/common/ORCode/produce.htm?x=1";
    const bool mainFrame = true, frameInside = false;
    const struct {
        CefRefPtr<CefBrowser> browser;
        const wchar_t* name;
        std::wstring source;
        bool fromMainFrame;
        bool delivered;
    } cases[] = {
        {main, L"PrintQRCode", page, mainFrame, true},
        {main, L"RefreshPrintQRCode", L"HTTP://127.0.0.1:8082/other.htm", mainFrame, true},
        {main, L"PrintQRCode", L"http://127.0.0.1:8083/auth/hd/common/ORCode/produce.htm", mainFrame, false},
        {main, L"printqrcode", L"http://evil.example/", mainFrame, false},  // the window matches names ignoring case
        {main, L"PrintQRCode", L"https://127.0.0.1:8082/", mainFrame, false},
        {main, L"PrintQRCode", L"http://127.0.0.1:8082@evil.example/", mainFrame, false},
        {main, L"PrintQRCode", L"", mainFrame, false},
        {main, L"PrintQRCode", page, frameInside, false},  // a frame of the page server inside its page
        {main, L"RefreshPrintQRCode", L"http://evil.example/", frameInside, false},
        {other.get(), L"PrintQRCode", page, mainFrame, false},
        {popup.get(), L"RefreshPrintQRCode", page, mainFrame, false},
        {popup.get(), L"SomethingElse", L"http://evil.example/", frameInside, true},  // not a print message
    };
    for (const auto& c : cases) {
        messages.names.clear();
        messages.refused.clear();
        EXPECT_TRUE(handler->OnProcessMessageReceived(c.browser, PID_RENDERER,
                                                      MessageFrom(c.name, c.source, c.fromMainFrame)));
        EXPECT_EQ(c.delivered ? 1u : 0u, messages.names.size()) << c.name << " from " << c.source;
        EXPECT_EQ(c.delivered ? 0u : 1u, messages.refused.size()) << c.name << " from " << c.source;
    }

    messages.answer = false;
    EXPECT_FALSE(handler->OnProcessMessageReceived(main, PID_RENDERER, MessageFrom(L"PrintQRCode", page)))
        << "the handler's answer";
    handler->SetMessageHandler(nullptr);
    EXPECT_TRUE(handler->OnProcessMessageReceived(main, PID_RENDERER, MessageFrom(L"PrintQRCode", page)))
        << "none set";
}

TEST_F(BrowserHandlerTest, TheTrustedOriginDefaultsToThePageServerSetting)
{
    CefRefPtr<BrowserHandler> fresh = new BrowserHandler;
    EXPECT_EQ(L"https://localhost:443", fresh->GetTrustedOrigin());
}

TEST_F(BrowserHandlerTest, AFailedLoadShowsTheErrorPageButNotForAnAbortOrTheErrorPageItself)
{
    CefRefPtr<FakeBrowser> frame = new FakeBrowser(100002, false);
    handler->OnLoadError(frame.get(), frame.get(), ERR_FAILED, "refused", "http://127.0.0.1:1/device?ticket=T");
    ASSERT_EQ(1u, frame->loads.size());
    EXPECT_EQ(ErrorPage(), frame->loads[0]);

    handler->OnLoadError(frame.get(), frame.get(), ERR_CERT_AUTHORITY_INVALID, "bad", "https://localhost:1/");
    EXPECT_EQ(2u, frame->loads.size()) << "a refused certificate too";

    handler->OnLoadError(frame.get(), frame.get(), ERR_ABORTED, "aborted", "http://127.0.0.1:1/");
    handler->OnLoadError(frame.get(), frame.get(), ERR_FILE_NOT_FOUND, "missing", ErrorPage());
    EXPECT_EQ(2u, frame->loads.size());
}

TEST_F(BrowserHandlerTest, KeysAreConsumedUntilTheFirstLoadEndsThenEscapeGoesToTheWindow)
{
    // The browser's window and its parent, which hears Escape.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(100003, false, window);
    CefKeyEvent key;
    key.type = KEYEVENT_CHAR;
    key.character = L'a';
    EXPECT_TRUE(handler->OnPreKeyEvent(browser.get(), key, nullptr, nullptr)) << "before the page loaded";
    key.character = 27;
    EXPECT_TRUE(handler->OnPreKeyEvent(browser.get(), key, nullptr, nullptr));
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, parent, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "Escape is swallowed too";

    handler->OnLoadEnd(browser.get(), browser.get(), 200);
    EXPECT_TRUE(handler->IsPageLoaded());
    key.character = L'a';
    EXPECT_FALSE(handler->OnPreKeyEvent(browser.get(), key, nullptr, nullptr));
    key.character = 27;
    EXPECT_TRUE(handler->OnPreKeyEvent(browser.get(), key, nullptr, nullptr));
    ASSERT_TRUE(PeekMessageW(&message, parent, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(static_cast<WPARAM>(VK_ESCAPE), message.wParam);
    EXPECT_EQ(0, message.lParam);

    // Shift with '{' or 'z' (developer tools, page source): the key still reaches the page.
    BYTE saved[256], state[256] = {};
    GetKeyboardState(saved);
    state[VK_SHIFT] = 0x80;
    SetKeyboardState(state);
    key.character = L'{';
    EXPECT_FALSE(handler->OnPreKeyEvent(browser.get(), key, nullptr, nullptr));
    key.character = L'z';
    EXPECT_FALSE(handler->OnPreKeyEvent(browser.get(), key, nullptr, nullptr));
    SetKeyboardState(saved);
    DestroyWindow(parent);
}

TEST_F(BrowserHandlerTest, BrowserCountPopupsAndDownloads)
{
    const int withMain = GetBrowserCount();
    EXPECT_EQ(countBefore + 1, withMain) << "the main browser counts";
    CefRefPtr<FakeBrowser> first = new FakeBrowser(100004, true), second = new FakeBrowser(100005, true);
    handler->OnAfterCreated(first.get());
    handler->OnAfterCreated(second.get());
    EXPECT_EQ(withMain + 2, GetBrowserCount());
    ASSERT_EQ(2u, handler->GetPopups().size());
    EXPECT_EQ(std::vector<bool>{true}, first->focusEvents) << "a popup is given the focus";

    // A download in a popup closes it once done or cancelled; one in the main page does not.
    class Item : public CefDownloadItem {
    public:
        Item(bool complete, bool canceled) : complete(complete), canceled(canceled) {}
        bool IsComplete() override { return complete; }
        bool IsCanceled() override { return canceled; }
        CefString GetSuggestedFileName() override { return "labels.zip"; }
        bool complete, canceled;
        IMPLEMENT_REFCOUNTING(Item);
    };
    handler->OnDownloadUpdated(first.get(), new Item(false, false), nullptr);
    EXPECT_TRUE(first->closes.empty());
    handler->OnDownloadUpdated(first.get(), new Item(true, false), nullptr);
    handler->OnDownloadUpdated(second.get(), new Item(false, true), nullptr);
    EXPECT_EQ(std::vector<bool>{true}, first->closes);
    EXPECT_EQ(std::vector<bool>{true}, second->closes);
    CefRefPtr<FakeBrowser> page = new FakeBrowser(100006, false);
    handler->OnDownloadUpdated(page.get(), new Item(true, false), nullptr);
    EXPECT_TRUE(page->closes.empty());

    // Closing all asks the popups first, in order, then the main browser.
    handler->CloseAllBrowsers(false);
    EXPECT_EQ((std::vector<bool>{true, false}), first->closes);
    handler->OnBeforeClose(second.get());
    ASSERT_EQ(1u, handler->GetPopups().size());
    EXPECT_EQ(100004, handler->GetPopups().front()->GetIdentifier());
    handler->OnBeforeClose(first.get());
    EXPECT_TRUE(handler->GetPopups().empty());
    EXPECT_EQ(withMain, GetBrowserCount());
    ASSERT_TRUE(PumpUntil([&] { return !handler->GetBrowser(); }, 5000)) << "the main browser closes";
    EXPECT_EQ(countBefore, GetBrowserCount());
}

TEST_F(BrowserHandlerTest, CloseAllFromAnotherThreadRunsOnTheUiThread)
{
    std::thread([&] { handler->CloseAllBrowsers(true); }).join();
    EXPECT_TRUE(handler->GetBrowser()) << "not closed from the other thread";
    ASSERT_TRUE(PumpUntil([&] { return !handler->GetBrowser(); }, 5000));
}

TEST_F(BrowserHandlerTest, DownloadsGoToTheDocumentsFolderAndPagesShowNoMenu)
{
    class Resume : public CefBeforeDownloadCallback {
    public:
        void Continue(const CefString& path, bool dialog) override
        {
            this->path = path.ToWString();
            this->dialog = dialog;
        }
        std::wstring path;
        bool dialog = false;
        IMPLEMENT_REFCOUNTING(Resume);
    };
    CefRefPtr<Resume> callback = new Resume;
    handler->OnBeforeDownload(handler->GetBrowser(), nullptr, L"标签.zip", callback.get());
    wchar_t documents[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
    EXPECT_EQ(std::wstring(documents) + L"\\标签.zip", callback->path);
    EXPECT_TRUE(callback->dialog);

    class Menu : public CefMenuModel {
    public:
        bool Clear() override
        {
            items = 0;
            return true;
        }
        int GetCount() override { return items; }
        int items = 3;
        IMPLEMENT_REFCOUNTING(Menu);
    };
    CefRefPtr<Menu> menu = new Menu;
    handler->OnBeforeContextMenu(handler->GetBrowser(), nullptr, menu.get());
    EXPECT_EQ(0, menu->GetCount());
}

}  // namespace
