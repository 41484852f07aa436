// The main window around the print job: what it shows at start, which page messages it takes,
// requests it refuses before downloading, and how it closes.
#include "LabelClientFixture.h"

#include "InitCef.h"
#include "CommandLineMgr.h"
#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "LabelJob.h"
#include "TestFiles.h"
#include "UtilDirectory/UtilDirectory.h"
#include "QRCodePrintController.h"
#include "TestText.h"

#include <soui/SProbe.h>

namespace {

using MainWindowTest = LabelClientTest;

TEST_F(MainWindowTest, ShowsTheTeacherAndOpensTheLabelPageThroughSignOn)
{
    OpenMainWindow();
    EXPECT_EQ(L"阅卷系统1.8.8", Window().FindChildByName(L"text_qrcode_version")->GetWindowText());
    EXPECT_EQ(L"王老师", Window().FindChildByName(L"text_user_name")->GetWindowText());
    EXPECT_EQ(L"王老师", Window().FindChildByName(L"img_head")->GetToolTipText());
    EXPECT_TRUE(Visible(L"cef_browser"));
    EXPECT_FALSE(Visible(L"window_printer"));
    EXPECT_FALSE(Visible(L"edit_input_url"));
    EXPECT_FALSE(Visible(L"btn_go"));

    // The ticket and the label page's address are percent-encoded into the sign-on address.
    const std::wstring files = L"http://127.0.0.1:" + std::to_wstring(m_simulator.Port("files"));
    // The '+' of ST-1+2 goes out as %2B, since a bare '+' in a query would be read as a blank; the
    // label page's whole address is encoded again as serviceUrl.
    EXPECT_EQ(files + L"/sso/device?ticket=ST-1%2B2&device=hd|c&serviceUrl=" + LabelJob::PercentEncode(files + L"/pages/auth/hd/common/ORCode/produce.htm"), Browser()->GetUrl());
    // Opening one main window leaves exactly one browser counted.
    EXPECT_EQ(1, GetBrowserCount());
}

TEST_F(MainWindowTest, DownloadsTheTeachersPhotoIntoTheCacheOnceAndRefusesAPathThatIsNoFileName)
{
    CComBSTR common;
    ASSERT_EQ(S_OK, UtilDirectory::GetCommonDir(&common));
    const std::wstring cached = std::wstring(common.m_str) + L"teacher.png";
    // Removing the cached photo first makes the first start download it, whatever an earlier run
    // left behind.
    DeleteFileW(cached.c_str());

    OpenMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return FileExists(cached); }, 10000));
    // Pumping on after the file appears gives a second request time to reach the simulator before
    // downloads are counted.
    PumpFor(200);
    EXPECT_EQ(1, DownloadsOf("/photo/teacher.png"));
    // The window is destroyed so the next start reads the cache the way a fresh window would.
    Window().DestroyWindow();

    // Cached: the next start shows it without asking the server.
    OpenMainWindow();
    PumpFor(300);
    // The count stays at one, so the second start took the cached file.
    EXPECT_EQ(1, DownloadsOf("/photo/teacher.png"));
    EXPECT_FALSE(Window().FindChildByName2<SHeadPhotoCtrl>(L"img_head")->GetImagePath().empty());
    Window().DestroyWindow();

    // A photo path whose last part is no plain file name is neither fetched nor written.
    CCommandLineMgr::GetInstance()->Parse(L"-u 王老师 -t ST-1+2 -h photo/..\\..\\evil.png");
    // This start runs with a photo path whose last part climbs out of the folder.
    OpenMainWindow();
    PumpFor(300);
    // The command line manager is one instance for the whole process, so the usual arguments go
    // back at once for the tests that follow.
    CCommandLineMgr::GetInstance()->Parse(L"-a teacher -u 王老师 -t ST-1+2 -h photo/teacher.png");
    const Json::Value record = m_simulator.Record();
    for (const Json::Value& download : record["downloads"])
        EXPECT_EQ(std::string::npos, download["path"].asString().find("evil")) << download["path"].asString();
    // Nothing was written two levels above the common folder.
    EXPECT_FALSE(FileExists(std::wstring(common.m_str) + L"..\\..\\evil.png"));
}

TEST_F(MainWindowTest, TakesThePrintAndRefreshMessagesOfThePage)
{
    OpenMainWindow();
    struct {
        const wchar_t* name;
        std::vector<std::wstring> arguments;
        bool prints;
    } const cases[] = {
        {L"PrintQRCode", {L"2"}, false},
        {L"PrintQRCode", {L"2", L"x", L"y"}, false},
        {L"OpenSomething", {L"2", L"x"}, false},
        {L"printqrcode", {L"2", L"http://127.0.0.1:1/qr/never.zip"}, true},
    };
    // PrintQRCode with one or three arguments prints nothing, and an unknown name is ignored; the
    // name is matched without regard to case. The print panel shows as soon as the request is
    // taken, before any download ends.
    for (const auto& c : cases) {
        EXPECT_TRUE(Notify(c.name, c.arguments)) << Utf8(c.name);
        EXPECT_EQ(c.prints, Visible(L"window_printer")) << Utf8(c.name);
        EXPECT_EQ(!c.prints, Visible(L"cef_browser")) << Utf8(c.name);
    }
    // Loading a blank page first makes the refresh visible: the browser comes back to the start
    // address.
    ASSERT_TRUE(Browser()->LoadURL(L"about:blank"));
    EXPECT_TRUE(Notify(L"RefreshPrintQRCode", {L"ignored"}));
    EXPECT_EQ(Window().StartUrl(), Browser()->GetUrl());
}

TEST_F(MainWindowTest, RefusesARequestThatCannotPrintBeforeDownloadingAndSaysWhy)
{
    OpenMainWindow();
    const std::wstring archive = ArchiveUrl(L"/qr/2/refused.zip");
    struct {
        const wchar_t* copies;
        std::wstring url;
        bool fromAnotherPage;
        PrintFailure reason;
    } const cases[] = {
        {L"0", archive, false, PrintFailure::Copies},
        {L"abc", archive, false, PrintFailure::Copies},
        {L"-3", archive, false, PrintFailure::Copies},
        {L"101", archive, false, PrintFailure::Copies},
        {L"2", L"file:///C:/windows/labels.zip", false, PrintFailure::Address},
        {L"2", L"ftp://127.0.0.1/qr/2/refused.zip", false, PrintFailure::Address},
        {L"2", archive, true, PrintFailure::RefusedPage},
    };
    // Copies of 0, -3, 101 or text, file and ftp addresses, and a request flagged as refused each
    // fail with their own reason.
    for (const auto& c : cases) {
        Notify(L"PrintQRCode", {c.copies, c.url}, c.fromAnotherPage);
        EXPECT_TRUE(ShowsFailure(c.reason)) << Utf8(c.copies) << " " << Utf8(c.url) << ": " << Utf8(FailureText());
        if (c.fromAnotherPage)
            soui::SProbe::RenderToPng(&Window(), OutputFolder(L"main_window") + L"refused-page.png");
        // Retrying a refused request refuses it again; back to the page for the next case.
        Click(L"btn_print_return_retry");
        // Retry checks the request again, so the failure panel stays.
        EXPECT_TRUE(Visible(L"window_printer_fail"));
        Click(L"btn_print_return_back");
        EXPECT_TRUE(Visible(L"cef_browser"));
    }
    // A refused refresh changes nothing.
    Notify(L"RefreshPrintQRCode", {}, true);
    EXPECT_TRUE(Visible(L"cef_browser"));
    PumpFor(300);
    // Every refusal came before any download, and no printer job was made.
    EXPECT_EQ(0, DownloadsOf("/qr/2/refused.zip"));
    EXPECT_TRUE(m_printer.Jobs().empty());
}

TEST_F(MainWindowTest, ClosingWaitsForTheBrowserThenEndsTheWindow)
{
    OpenMainWindow();
    ASSERT_EQ(1, GetBrowserCount());
    const DWORD start = GetTickCount();
    Click(L"btn_close");
    // Out of sight at once; the browser is asked to close and the window goes once it is gone.
    EXPECT_FALSE(IsWindowVisible(Window().m_hWnd));
    EXPECT_TRUE(Window().IsWindow());
    EXPECT_TRUE(PumpUntil([this] { return !Window().IsWindow(); }, 5000));
    EXPECT_GE(GetTickCount() - start, 900u);
}

TEST_F(MainWindowTest, ClosingGivesUpOnABrowserThatNeverCloses)
{
    OpenMainWindow();
    // One more browser is counted that never reports its end, so the window must give up waiting.
    IncreaseBrowserCount();  // one that never reports its end
    const DWORD start = GetTickCount();
    Window().SendMessage(WM_CLOSE);
    EXPECT_TRUE(PumpUntil([this] { return !Window().IsWindow(); }, 10000));
    const DWORD waited = GetTickCount() - start;
    // The window waited through at least all but one of its close periods.
    EXPECT_GE(waited, (CMainDlg::kCloseWaitPeriods - 1) * CMainDlg::kCloseWaitPeriodMs);
    // The count goes back, so later tests see only real browsers.
    DecreaseBrowserCount();
}

TEST_F(MainWindowTest, LeftDoubleClicksReachNoControl)
{
    OpenMainWindow();
    const RECT rect = Browser()->GetWindowRect();
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // The window answers 0 and the browser page stays shown.
    EXPECT_EQ(0, Window().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, point));
    EXPECT_TRUE(Visible(L"cef_browser"));
}

}  // namespace
