// The label road end to end in the main window: the page's print request, the archive downloaded
// from the simulator, unpacked, printed through the printer library's emulated printer; the labels
// drawn back from the spool; and each way a job fails.
#include "LabelClientFixture.h"

#include <soui/SProbe.h>
#include <soui/SRenderTarget.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "LoopPump.h"
#include "QRCodePrintController.h"
#include "SpoolReader.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

class PrintRoadTest : public LabelClientTest {
protected:
    pplbview::SpoolJob ReadJob(const std::wstring& path)
    {
        pplbview::SpoolJob job;
        std::string error;
        EXPECT_TRUE(pplbview::ReadSpool(ReadFileBytes(path), job, error)) << error;
        return job;
    }

    // Dots of the label that differ from the images of these patterns at x 10 and x 630 (0: none).
    static int Mismatches(const pplbview::PrintedLabel& label, int leftSeed, int rightSeed)
    {
        const DotImage left = LabelPattern(leftSeed);
        const DotImage right = LabelPattern(rightSeed > 0 ? rightSeed : 1);
        int mismatches = 0;
        for (int y = 0; y < 284; ++y) {
            for (int x = 0; x < 1220; ++x) {
                bool expected = false;
                if (x >= 10 && x < 604)
                    expected = left.Dark(x - 10, y);
                else if (rightSeed > 0 && x >= 630 && x < 1224)
                    expected = right.Dark(x - 630, y);
                mismatches += label.Dot(x, y) != expected;
            }
        }
        return mismatches;
    }

    // Draws the job's labels with the viewer program into the test's output.
    static void DrawWithViewer(const std::wstring& job, const std::wstring& folder)
    {
        std::wstring command = L"\"" + ProgramFolder() + L"PplbView.exe\" \"" + job + L"\" \"" +
                               folder.substr(0, folder.size() - 1) + L"\"";
        STARTUPINFOW startup = {sizeof(startup)};
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &startup, &process));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(0u, exitCode);
    }

    static std::wstring Downloads() { return ProgramFolder() + L"QrCodeDownload\\"; }

    // What lies directly in the download folder; folders end in '\'.
    static std::set<std::wstring> DownloadFolderEntries()
    {
        std::set<std::wstring> entries;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((Downloads() + L"*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return entries;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                entries.insert(name + ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L"\\" : L""));
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return entries;
    }

    // The labels of every finished job, in the order they were printed.
    std::vector<pplbview::PrintedLabel> AllPrintedLabels()
    {
        std::vector<std::pair<FILETIME, std::wstring>> jobs;
        for (const std::wstring& path : m_printer.Jobs()) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
            jobs.emplace_back(data.ftCreationTime, path);
        }
        std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
            return CompareFileTime(&a.first, &b.first) < 0;
        });
        std::vector<pplbview::PrintedLabel> labels;
        for (const auto& job : jobs) {
            pplbview::SpoolJob read;
            std::string error;
            pplbview::ReadSpool(ReadFileBytes(job.second), read, error);  // a job cut short keeps its labels
            labels.insert(labels.end(), read.labels.begin(), read.labels.end());
        }
        return labels;
    }

    // The simulator answers requests for path only after two seconds.
    void StallDownloadsOf(const std::string& path)
    {
        Json::Value knobs;
        knobs["files"]["stall"] = 2;
        knobs["files"]["only_path"] = path;
        m_simulator.SetKnobs(knobs);
    }

    // Whether the simulator has sent the whole of a download of path.
    bool Completed(const std::string& path)
    {
        const Json::Value record = m_simulator.Record();
        for (const Json::Value& download : record["downloads"]) {
            if (download["path"].asString() == path && download["method"].asString() == "GET" &&
                download["complete"].asBool())
                return true;
        }
        return false;
    }
};

TEST_F(PrintRoadTest, PrintsTheArchivesImagesTwoToALabelWithTheRequestedCopies)
{
    OpenMainWindow();
    const std::wstring output = OutputFolder(L"print_road");
    EXPECT_TRUE(Notify(L"PrintQRCode", {L"2", ArchiveUrl(L"/qr/5/Labels.ZIP")}));
    EXPECT_TRUE(Visible(L"window_printing"));
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    soui::SProbe::RenderToPng(&Window(), output + L"success-panel.png");

    // The archive under its lower-case name, unpacked beside it.
    EXPECT_TRUE(FileExists(Downloads() + L"labels.zip"));
    for (int seed = 1; seed <= 5; ++seed)
        EXPECT_TRUE(FileExists(Downloads() + L"labels\\label_0" + std::to_wstring(seed) + L".png")) << seed;

    const std::vector<std::wstring> jobs = m_printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    const pplbview::SpoolJob job = ReadJob(jobs[0]);
    ASSERT_EQ(3u, job.labels.size());
    const int pairs[3][2] = {{1, 2}, {3, 4}, {5, 0}};
    for (size_t i = 0; i < job.labels.size(); ++i) {
        const pplbview::PrintedLabel& label = job.labels[i];
        EXPECT_EQ(2, label.copies) << i;
        EXPECT_EQ(1220, label.width) << i;
        EXPECT_EQ(pairs[i][1] ? 2u : 1u, label.placements.size()) << i;
        EXPECT_EQ(0, Mismatches(label, pairs[i][0], pairs[i][1])) << "label " << i + 1;
    }
    DrawWithViewer(jobs[0], output);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(FileExists(output + L"label-" + std::to_wstring(i) + L".png")) << i;

    // "确认" returns to a freshly loaded label page.
    ASSERT_TRUE(Browser()->LoadURL(L"about:blank"));
    Click(L"btn_print_return_ok");
    EXPECT_TRUE(Visible(L"cef_browser"));
    EXPECT_FALSE(Visible(L"window_printer"));
    EXPECT_EQ(Window().StartUrl(), Browser()->GetUrl());
}

// The whole road from the page: the sign-on server leads to the platform's label page, drawn by
// the browser in the window; a click on its button "打印两份" prints the archive it names.
TEST_F(PrintRoadTest, AClickOnThePagesPrintButtonPrintsItsArchive)
{
    OpenMainWindow();
    const uint32_t printButtonGreen = 0x2E7D32;
    POINT button = {};
    auto findButton = [&] {
        RECT client;
        GetClientRect(Window().m_hWnd, &client);
        soui::SRenderTarget target(client.right, client.bottom);
        Window().RenderTo(&target);
        target.GetDC();
        const RECT view = Browser()->GetWindowRect();
        for (int y = view.top; y < view.bottom; ++y)
            for (int x = view.left; x < view.right; ++x) {
                const BYTE* p = target.GetPixelBits() + y * target.GetStride() + x * 4;
                if ((static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]) == printButtonGreen) {
                    button = {x + 6, y + 6};
                    return true;
                }
            }
        return false;
    };
    ASSERT_TRUE(PumpUntil(findButton, 20000)) << "the label page in the window";
    soui::SProbe::RenderToPng(&Window(), OutputFolder(L"print_road") + L"label-page.png");

    const LPARAM at = MAKELPARAM(button.x, button.y);
    Window().SendMessage(WM_MOUSEMOVE, 0, at);
    Window().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Window().SendMessage(WM_LBUTTONUP, 0, at);
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    EXPECT_EQ(1, DownloadsOf("/qr/Labels.ZIP"));
    const std::vector<std::wstring> jobs = m_printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    const pplbview::SpoolJob job = ReadJob(jobs[0]);
    ASSERT_EQ(2u, job.labels.size());  // the page's archive holds four images
    for (const pplbview::PrintedLabel& label : job.labels) {
        EXPECT_EQ(2, label.copies);
        EXPECT_EQ(2u, label.placements.size());
    }
}

TEST_F(PrintRoadTest, ALaterArchiveOfTheSameNamePrintsOnlyItsOwnImages)
{
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/5/labels.zip")});
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    Click(L"btn_print_return_ok");
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/2/Labels.zip")});
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());

    const std::vector<std::wstring> jobs = m_printer.Jobs();
    ASSERT_EQ(2u, jobs.size());
    const pplbview::SpoolJob second = ReadJob(jobs[1]);
    ASSERT_EQ(1u, second.labels.size());
    EXPECT_EQ(0, Mismatches(second.labels[0], 1, 2));
}

TEST_F(PrintRoadTest, NoPrinterShowsTheFailureAndRetryPrintsOnceOneIsAttached)
{
    m_printer.Attach(0);
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"3", ArchiveUrl(L"/qr/2/retry.zip")});
    ASSERT_EQ(L"window_printer_fail", WaitForPrintEnd());
    EXPECT_TRUE(ShowsFailure(PrintFailure::Printer));
    soui::SProbe::RenderToPng(&Window(), OutputFolder(L"print_road") + L"failure-panel.png");
    EXPECT_TRUE(m_printer.Jobs().empty());

    m_printer.Attach(1);
    Click(L"btn_print_return_retry");
    EXPECT_TRUE(Visible(L"window_printing"));
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    EXPECT_EQ(2, DownloadsOf("/qr/2/retry.zip"));
    const std::vector<std::wstring> jobs = m_printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    const pplbview::SpoolJob job = ReadJob(jobs[0]);
    ASSERT_EQ(1u, job.labels.size());
    EXPECT_EQ(3, job.labels[0].copies);
}

TEST_F(PrintRoadTest, EveryFailedJobEndsOnTheFailurePanelWithItsReasonAndNothingPrinted)
{
    struct {
        const char* what;
        const wchar_t* path;
        Json::Value knobs;
        PrinterFaults printer;
        PrintFailure reason;
    } cases[] = {
        {"printer refuses to open", L"/qr/2/refuse.zip", Json::Value(), {true, false, -1}, PrintFailure::Printer},
        {"printer refuses a graphic", L"/qr/2/graphic.zip", Json::Value(), {false, true, -1}, PrintFailure::Printer},
        {"spool folder cannot be written", L"/qr/2/spool.zip", Json::Value(), {false, false, 0},
         PrintFailure::Printer},
        {"archive missing", L"/qr/2/missing.zip", Json::Value(), {}, PrintFailure::Download},
        {"download cut", L"/qr/8/cut.zip", Json::Value(), {}, PrintFailure::Download},
        {"no such server", L"", Json::Value(), {}, PrintFailure::Download},
        {"damaged archive", L"/qr/damaged/damaged.zip", Json::Value(), {}, PrintFailure::Archive},
        {"no PNG in the archive", L"/qr/nopng/nopng.zip", Json::Value(), {}, PrintFailure::NothingToPrint},
        {"empty archive", L"/qr/0/empty.zip", Json::Value(), {}, PrintFailure::NothingToPrint},
        // Every image is read before the printer is: a bad one half-way prints no label before it.
        {"an image that is no picture", L"/qr/badimage/bad.zip", Json::Value(), {}, PrintFailure::Archive},
        {"an image larger than a label can show", L"/qr/huge/huge.zip", Json::Value(), {},
         PrintFailure::ImageTooLarge},
    };
    cases[3].knobs["files"]["status"] = 404;
    cases[3].knobs["files"]["only_path"] = "/qr/2/missing.zip";
    cases[4].knobs["files"]["cut_body_after"] = 3000;
    cases[4].knobs["files"]["only_path"] = "/qr/8/cut.zip";

    OpenMainWindow();
    for (const auto& c : cases) {
        m_simulator.Reset();
        m_printer.Attach(1, c.printer);
        if (!c.knobs.isNull())
            m_simulator.SetKnobs(c.knobs);
        const std::wstring url = *c.path ? ArchiveUrl(c.path)
                                         : L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()) + L"/qr/2/a.zip";
        Notify(L"PrintQRCode", {L"1", url});
        EXPECT_EQ(L"window_printer_fail", WaitForPrintEnd()) << c.what;
        EXPECT_TRUE(ShowsFailure(c.reason)) << c.what << ": " << Utf8(FailureText());
        EXPECT_EQ(0u, m_printer.PrintedLabels()) << c.what;
        Click(L"btn_print_return_back");
        EXPECT_TRUE(Visible(L"cef_browser")) << c.what;
    }
    soui::SProbe::RenderToPng(&Window(), OutputFolder(L"print_road") + L"failure-panel-empty-archive.png");
}

// Two requests whose archives have the same name: the later one prints its own archive, and the
// earlier download, ending late, never takes the archive's place.
TEST_F(PrintRoadTest, TwoJobsNeverShareAnArchiveFile)
{
    StallDownloadsOf("/qr/5/Labels.zip");
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/5/Labels.zip")});
    const std::wstring firstDownload = Window().GetDownloadPath();
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/2/labels.zip")});
    EXPECT_NE(firstDownload, Window().GetDownloadPath());
    EXPECT_EQ(Window().GetArchivePath(), Downloads() + L"labels.zip");
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    const std::string printed = ReadFileBytes(Downloads() + L"labels.zip");

    // The first download ends once its stall is over; its file is dropped.
    ASSERT_TRUE(PumpUntil([this] { return Completed("/qr/5/Labels.zip"); }, 15000));
    PumpFor(1000);
    EXPECT_EQ(printed, ReadFileBytes(Downloads() + L"labels.zip")) << "the archive is the second job's";
    EXPECT_FALSE(FileExists(firstDownload));
    EXPECT_TRUE(Visible(L"window_printer_ok"));
    const std::vector<std::wstring> jobs = m_printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    const pplbview::SpoolJob job = ReadJob(jobs[0]);
    ASSERT_EQ(1u, job.labels.size());
    EXPECT_EQ(0, Mismatches(job.labels[0], 1, 2));
}

// An entry left out would shift every later image to the wrong label: such an archive prints
// nothing and says why, and no entry lands outside the job's folder.
TEST_F(PrintRoadTest, AnArchiveWithEntriesThatCannotBeUnpackedPrintsNothingAndWritesNothingOutsideItsFolder)
{
    OpenMainWindow();
    for (const wchar_t* name : {L"hostile", L"samename", L"casename", L"oddnames"}) {
        SCOPED_TRACE(Utf8(name));
        RemoveFolder(Downloads());
        Notify(L"PrintQRCode", {L"1", ArchiveUrl(std::wstring(L"/qr/") + name + L"/" + name + L".zip")});
        ASSERT_EQ(L"window_printer_fail", WaitForPrintEnd());
        EXPECT_TRUE(ShowsFailure(PrintFailure::EntriesLeftOut)) << Utf8(FailureText());
        EXPECT_EQ(0u, m_printer.PrintedLabels());
        EXPECT_EQ((std::set<std::wstring>{std::wstring(name) + L".zip", std::wstring(name) + L"\\"}),
                  DownloadFolderEntries());
        soui::SProbe::RenderToPng(&Window(), OutputFolder(L"print_road") + L"failure-panel-" + name + L".png");
        Click(L"btn_print_return_back");
    }
    for (const std::wstring& path : {Downloads() + L"evil.png", ProgramFolder() + L"evil.png", Downloads() + L"x.png",
                                     ProgramFolder() + L"x.png", std::wstring(L"C:\\abs.png"), std::wstring(L"C:\\x.png"),
                                     Downloads() + L"hostile\\ok", Downloads() + L"hostile\\ok:stream.png"})
        EXPECT_FALSE(FileExists(path)) << Utf8(path);
    EXPECT_TRUE(FileExists(Downloads() + L"oddnames\\label_01.png"));
}

// A folder entry holds no label: one that names nothing is passed over and every label printed.
TEST_F(PrintRoadTest, ArchivesWithAFolderEntryThatNamesNothingPrintEveryLabelInNameOrder)
{
    OpenMainWindow();
    for (const wchar_t* name : {L"dotfolder", L"rootfolder"}) {
        SCOPED_TRACE(Utf8(name));
        const size_t before = AllPrintedLabels().size();
        Notify(L"PrintQRCode", {L"1", ArchiveUrl(std::wstring(L"/qr/") + name + L"/" + name + L".zip")});
        ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd()) << Utf8(FailureText());
        const std::vector<pplbview::PrintedLabel> labels = AllPrintedLabels();
        ASSERT_EQ(before + 3, labels.size());
        const int pairs[3][2] = {{1, 2}, {3, 4}, {5, 0}};
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(0, Mismatches(labels[before + i], pairs[i][0], pairs[i][1])) << "label " << i + 1;
        Click(L"btn_print_return_ok");
    }
}

// An image whose header runs on through megabytes of fill bytes is refused at once, and the
// window keeps answering while the job ends. The window is hidden while it works, so that what is
// timed is the job's own work: drawing the panels it switches to costs the same for every job and,
// under an emulator, seconds.
TEST_F(PrintRoadTest, AnImageOfFillBytesIsRefusedAtOnceAndTheWindowAnswersMeanwhile)
{
    OpenMainWindow();
    const HWND window = Window().m_hWnd;
    Window().ShowWindow(SW_HIDE);
    std::atomic<bool> stop(false);
    std::atomic<DWORD> longestAnswer(0);
    std::thread pinger([&] {
        while (!stop) {
            const DWORD start = GetTickCount();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
            const DWORD answer = GetTickCount() - start;
            if (answer > longestAnswer)
                longestAnswer = answer;
            Sleep(50);
        }
    });
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/fillimage/fill.zip")});
    const std::wstring end = WaitForPrintEnd();
    stop = true;
    pinger.join();
    ASSERT_EQ(L"window_printer_fail", end);
    EXPECT_TRUE(ShowsFailure(PrintFailure::Archive)) << Utf8(FailureText());
    EXPECT_EQ(0u, m_printer.PrintedLabels());
    EXPECT_LT(longestAnswer.load(), 1000u * TimeScale()) << "the window did not answer meanwhile";
}

// A request that may not print never changes the job on screen: neither a download under way
// nor what a retry prints of a job that went out in part.
TEST_F(PrintRoadTest, ARefusedRequestLeavesTheJobOnScreenAsItIs)
{
    OpenMainWindow();
    StallDownloadsOf("/qr/2/stalled.zip");
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/2/stalled.zip")});
    EXPECT_TRUE(Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/5/other.zip")}, true));
    EXPECT_TRUE(Visible(L"window_printing"));
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    EXPECT_EQ(1u, m_printer.PrintedLabels());
    Click(L"btn_print_return_ok");

    PrinterFaults faults;
    faults.writeLimit = 22 + 42678 + 42678 / 4;  // full a quarter into the second label
    m_printer.Attach(1, faults);
    Notify(L"PrintQRCode", {L"2", ArchiveUrl(L"/qr/6/refused-meanwhile.zip")});
    ASSERT_EQ(L"window_printer_fail", WaitForPrintEnd());
    EXPECT_TRUE(Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/5/other.zip")}, true));
    EXPECT_TRUE(ShowsFailure(PrintFailure::PartlyPrinted, 2)) << Utf8(FailureText());

    m_printer.Attach(1);
    Click(L"btn_print_return_retry");
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    EXPECT_EQ(1, DownloadsOf("/qr/6/refused-meanwhile.zip"));
    EXPECT_EQ(0, DownloadsOf("/qr/5/other.zip"));
    const std::vector<pplbview::PrintedLabel> labels = AllPrintedLabels();
    ASSERT_EQ(4u, labels.size()) << "the first job's label, then the second job's three, each once";
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_EQ(0, Mismatches(labels[i], static_cast<int>(2 * i - 1), static_cast<int>(2 * i))) << i;
}

// When the printer fails after labels went out, the panel says how many, and the retry prints only
// the rest, from the job's own images: every label once.
TEST_F(PrintRoadTest, ARetryAfterThePrinterFailedMidJobPrintsOnlyTheLabelsThatDidNotGoOut)
{
    // The stream: 22 bytes of label settings, then 42678 bytes per label of two images; full a
    // quarter into the second label.
    PrinterFaults faults;
    faults.writeLimit = 22 + 42678 + 42678 / 4;
    m_printer.Attach(1, faults);
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"2", ArchiveUrl(L"/qr/6/resume.zip")});
    ASSERT_EQ(L"window_printer_fail", WaitForPrintEnd());
    EXPECT_TRUE(ShowsFailure(PrintFailure::PartlyPrinted, 2)) << Utf8(FailureText());
    soui::SProbe::RenderToPng(&Window(), OutputFolder(L"print_road") + L"failure-panel-partly-printed.png");
    EXPECT_EQ(1u, m_printer.PrintedLabels());

    m_printer.Attach(1);
    Click(L"btn_print_return_retry");
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    EXPECT_EQ(1, DownloadsOf("/qr/6/resume.zip"));
    const std::vector<pplbview::PrintedLabel> labels = AllPrintedLabels();
    ASSERT_EQ(3u, labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(2, labels[i].copies) << i;
        EXPECT_EQ(0, Mismatches(labels[i], static_cast<int>(2 * i + 1), static_cast<int>(2 * i + 2))) << i;
    }

    // A new request for the archive is a job of its own and prints it whole.
    Click(L"btn_print_return_ok");
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/6/resume.zip")});
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    EXPECT_EQ(6u, AllPrintedLabels().size());
}

TEST_F(PrintRoadTest, PrintsImagesNamedOutsideTheCodePage)
{
    const std::wstring thai = L"label_02_ป้าย.png";
    BOOL unmapped = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, thai.c_str(), -1, nullptr, 0, nullptr, &unmapped);
    ASSERT_TRUE(unmapped) << "the name must lie outside the ANSI code page";

    OpenMainWindow();
    // Twice: the second job empties a folder holding such names.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/unicode/unicode.zip")});
        ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
        EXPECT_TRUE(FileExists(Downloads() + L"unicode\\" + thai));
        const std::vector<pplbview::PrintedLabel> labels = AllPrintedLabels();
        ASSERT_EQ(static_cast<size_t>(2 * run), labels.size());
        EXPECT_EQ(0, Mismatches(labels[2 * run - 2], 1, 2));
        EXPECT_EQ(0, Mismatches(labels[2 * run - 1], 3, 4));
        Click(L"btn_print_return_ok");
    }
}

// An archive name that Windows would shorten or take as a device never unpacks into the shared
// download folder, where other jobs' archives and downloads lie.
TEST_F(PrintRoadTest, ArchiveNamesWindowsWouldChangeUnpackIntoAFolderOfTheirOwn)
{
    CreateDirectoryW(Downloads().c_str(), nullptr);
    CreateDirectoryW((Downloads() + L"other\\").c_str(), nullptr);
    const std::map<std::wstring, std::string> others = {{L"other.zip", "another job's archive"},
                                                        {L"other\\label_01.png", "another job's image"},
                                                        {L"pending.zip.7.download", "a download on its way"}};
    for (const auto& file : others)
        WriteFileBytes(Downloads() + file.first, file.second);

    OpenMainWindow();
    // Only dots, a trailing dot, a device; the unit tests of the name hold the other forms.
    const wchar_t* const names[] = {L"....zip", L"a..zip", L"nul.zip"};
    size_t printed = 0;
    for (const wchar_t* name : names) {
        SCOPED_TRACE(Utf8(name));
        Notify(L"PrintQRCode", {L"1", ArchiveUrl(std::wstring(L"/qr/2/") + name)});
        ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
        EXPECT_EQ(++printed, m_printer.PrintedLabels());
        EXPECT_EQ((std::set<std::wstring>{L"labels.zip", L"labels\\", L"other.zip", L"other\\",
                                          L"pending.zip.7.download"}),
                  DownloadFolderEntries());
        for (const auto& file : others)
            EXPECT_EQ(file.second, ReadFileBytes(Downloads() + file.first)) << Utf8(file.first);
        Click(L"btn_print_return_ok");
    }
}

TEST_F(PrintRoadTest, ANewRequestReplacesTheJobAndTheOldCompletionIsIgnored)
{
    StallDownloadsOf("/qr/3/first.zip");
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/3/first.zip")});
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/1/second.zip")});
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    // The first download ends later and changes nothing.
    ASSERT_TRUE(PumpUntil([this] { return Completed("/qr/3/first.zip"); }, 10000));
    PumpFor(500);
    EXPECT_FALSE(FileExists(Downloads() + L"first.zip"));
    EXPECT_TRUE(Visible(L"window_printer_ok"));
    EXPECT_FALSE(Visible(L"window_printer_fail"));
    const std::vector<std::wstring> jobs = m_printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    EXPECT_EQ(1u, ReadJob(jobs[0]).labels.size());
    EXPECT_FALSE(FileExists(Downloads() + L"first\\label_01.png"));
}

TEST_F(PrintRoadTest, AFailedDownloadThatIsNotTheJobsLeavesThePanels)
{
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/1/panel.zip")});
    ASSERT_EQ(L"window_printer_ok", WaitForPrintEnd());
    // A photo download that failed, as the download service reports it on its own thread.
    CComBSTR url(ArchiveUrl(L"/photo/missing.png").c_str());
    CComBSTR path(L"C:\\missing.png");
    Window().OnDownloadFinished(404, 777, url, path);
    PumpFor(200);
    EXPECT_TRUE(Visible(L"window_printer_ok"));
    EXPECT_FALSE(Visible(L"window_printer_fail"));
}

TEST_F(PrintRoadTest, APrinterLibraryWithoutAllItsFunctionsFailsTheJob)
{
    HMODULE incomplete = LoadLibraryW((ProgramFolder() + L"PplbWithoutMaxi.dll").c_str());
    ASSERT_NE(nullptr, incomplete);
    EXPECT_EQ(E_FAIL, CQRCodePrintController::GetInstance()->BindPrinterLibrary(incomplete));
    OpenMainWindow();
    Notify(L"PrintQRCode", {L"1", ArchiveUrl(L"/qr/2/unbound.zip")});
    EXPECT_EQ(L"window_printer_fail", WaitForPrintEnd());
    EXPECT_TRUE(ShowsFailure(PrintFailure::Printer));
    EXPECT_TRUE(m_printer.Jobs().empty());
    CQRCodePrintController::GetInstance()->BindPrinterLibrary(PrinterLibrary());
    FreeLibrary(incomplete);
}

}  // namespace
