// The upload controller on its own: no program controller and no window, a view that records what
// it would show, the program's named threads, the real client library and the simulator's sheet
// server. Scans come from the scanner stand-in.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>

#include "IDLImpl/OmbiClientImpl/UploadPause.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "LoopPump.h"
#include "RecordingUploadView.h"
#include "ScanWriting.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "Session/Session.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "TestWorkerThreads.h"
#include "ThinOmbiClientExt.h"
#include "UploadController/UploadController.h"

namespace {

void NoPause(DWORD) {}

// Everything the controller stands on, made once per process (the folder monitor and the UI loop
// are the process's): the threads, a signed-in session, the client object pointed at the
// simulator with the controller as its sink's target, and the recording view.
class ControllerRoad {
public:
    static ControllerRoad& Get()
    {
        static ControllerRoad* road = new ControllerRoad();
        return *road;
    }

    // A new scan of its own plan into fresh scan and backup folders, as the teacher starts one.
    void BeginScan()
    {
        ++scans;
        const std::wstring root = MakeTempFolder(L"controller_scan" + std::to_wstring(scans));
        scanFolder = root + L"Ombi阅卷扫描目录";
        const std::wstring backup = root + L"backup";
        CreateDirectoryW(backup.c_str(), nullptr);
        view.SetBackupFolder(backup);
        planId = L"plan" + std::to_wstring(GetTickCount()) + L"c" + std::to_wstring(scans);
        view.Clear();
        ASSERT_EQ(S_OK, controller.StartScan());
        controller.SetPlan(planId, L"http://127.0.0.1/plan/" + planId);
        ASSERT_EQ(S_OK, controller.StartMonitorFolder(scanFolder.c_str()));
        CScannerMonitorController* monitor = CScannerMonitorController::GetInstance();
        ASSERT_TRUE(PumpLoopUntil([&] { return monitor->GetFolder() == scanFolder && FileExists(scanFolder); },
                                  10000, 50));
        // The monitor's start shows the scanning page through the UI thread.
        const std::string scanning = std::to_string(static_cast<int>(ScannerPage::kScanning));
        ASSERT_TRUE(PumpLoopUntil(
            [&] { return view.Last("scanner page ") == scanning && view.Count("monitor cancel shown") > 0; }, 10000, 50));
        PumpLoop(300);
    }

    bool Write(int firstPage, int pages)
    {
        ScanJob job;
        job.folder = scanFolder + L"\\";
        job.firstPage = firstPage;
        job.pages = pages;
        job.pagesPerMinute = 600;
        job.targetBytes = 60 * 1024;
        return WriteScanWhilePumping(job);
    }

    // Every task of the scan has ended and what its end queued (the backups) is done.
    bool Finish(DWORD timeoutMs = 60000)
    {
        return PumpLoopUntil([&] { return controller.GetUploadRoad().IsIdle(); }, timeoutMs, 50) &&
               threads.Drain(IWorkerThreads::kScannerThread, timeoutMs);
    }

    // How often each page reached the sheet server whole, in a task it accepted.
    static std::map<std::string, int> PageUploads(const Json::Value& record)
    {
        std::map<std::string, int> uploads;
        for (const Json::Value& zip : record["sheet"]["zips"]) {
            if (!zip["complete"].asBool() || zip["closed_task"].asBool() || !zip["known_task"].asBool())
                continue;
            for (const Json::Value& entry : zip["entries"])
                ++uploads[entry["name"].asString()];
        }
        return uploads;
    }

    SimulatorControl simulator{"MARKING_SIM_PORTS"};
    TestWorkerThreads* threadsOwner;
    TestWorkerThreads& threads;
    CSession session;
    RecordingUploadView view;
    CUploadController controller;
    CThinOmbiClientExtPtr<CUploadController> sink;
    IThinOmbiClient* client = nullptr;
    std::wstring scanFolder;
    std::wstring planId;
    int scans = 0;

private:
    ControllerRoad()
        : threadsOwner(MakeThreads()), threads(*threadsOwner), controller(threads, session), sink(&controller)
    {
        WriteFileBytes(ProgramFolder() + L"debugset.ini",
                       "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" +
                           std::to_string(simulator.Port("sheet")) + "\r\nscanner_wait_time=2000\r\n");
        SetUploadPauseFunction(&NoPause);
        CComObject<CThinOmbiClientImpl>* made = nullptr;
        if (FAILED(CComObject<CThinOmbiClientImpl>::CreateInstance(&made)) || !made) {
            ADD_FAILURE() << "no client object";
            abort();
        }
        made->AddRef();
        client = made;
        client->SetDataPath(Ansi(MakeTempFolder(L"controller_data")).c_str());
        client->InitDataUpload();
        sink->SetOnUploadStop(&CUploadController::OnUploadStopNotify);
        client->RegisterCallback(sink.GetInterface());

        CSession::SignIn signIn;
        signIn.ticket = "ticket-controller";
        signIn.userName = L"王老师";
        session.SignedIn(signIn);
        session.SetMachineId("0123456789ABCDEF");
        controller.SetClient(client);
        controller.SetView(&view);
        view.SetController(&controller);
        controller.AttachScanMonitor();
    }

    // The UI loop comes first: the threads keep the loop's proxy.
    static TestWorkerThreads* MakeThreads()
    {
        new base::AtExitManager();
        new base::MessageLoopForUI();
        return new TestWorkerThreads();
    }
};

class UploadControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        road = &ControllerRoad::Get();
        road->simulator.Reset();
    }

    void TearDown() override { EXPECT_TRUE(road->Finish()) << "the scan's work did not end"; }

    std::string ViewLines() const
    {
        std::string lines;
        for (const std::string& line : road->view.Lines())
            lines += line + "; ";
        return lines;
    }

    ControllerRoad* road = nullptr;
};

}  // namespace

TEST_F(UploadControllerTest, EachScanEndsOnTheResultPageWithItsOwnCount)
{
    road->BeginScan();
    // The exam page first; the folder monitor's start shows the scanning page.
    ASSERT_FALSE(road->view.Lines().empty());
    EXPECT_EQ("scanner page " + std::to_string(static_cast<int>(ScannerPage::kChooseExam)), road->view.Lines().front());
    EXPECT_EQ(std::to_string(static_cast<int>(ScannerPage::kScanning)), road->view.Last("scanner page "));
    EXPECT_EQ(1u, road->view.Count("monitor cancel shown"));
    ASSERT_TRUE(road->Write(1, 4));
    ASSERT_TRUE(PumpLoopUntil([&] { return road->view.Results().size() == 1; }, 60000, 100))
        << road->simulator.Record().toStyledString();
    EXPECT_EQ("4", road->view.Last("received "));
    EXPECT_EQ(std::to_string(static_cast<int>(MainTab::kResult)), road->view.Last("main tab "));
    ASSERT_TRUE(road->Finish());

    // The next scan counts only its own sheets.
    road->BeginScan();
    ASSERT_TRUE(road->Write(5, 2));
    ASSERT_TRUE(PumpLoopUntil([&] { return road->view.Results().size() == 1; }, 60000, 100));
    EXPECT_EQ(std::vector<int>{2}, road->view.Results());
    EXPECT_EQ("2", road->view.Last("received "));

    const std::map<std::string, int> once = {{"scan_0001.jpg", 1}, {"scan_0002.jpg", 1}, {"scan_0003.jpg", 1},
                                             {"scan_0004.jpg", 1}, {"scan_0005.jpg", 1}, {"scan_0006.jpg", 1}};
    EXPECT_EQ(once, ControllerRoad::PageUploads(road->simulator.Record()));
    EXPECT_EQ(0u, road->controller.GetFailedItemCount());
}

TEST_F(UploadControllerTest, AFailedSheetStaysOfferedForTheRetryAfterTheAutomaticReset)
{
    Json::Value knobs;
    knobs["sheet"]["refuse"] = true;
    road->simulator.SetKnobs(knobs);
    road->BeginScan();
    ASSERT_TRUE(road->Write(1, 2));
    ASSERT_TRUE(PumpLoopUntil([&] { return road->controller.GetFailedItemCount() == 1; }, 60000, 100));
    EXPECT_EQ("0/2", road->view.Last("counters "));

    // The result page of another task resets the upload by itself: that gives nothing up.
    road->controller.ResetUpload(UploadReset::kNothing);
    EXPECT_EQ(1u, road->controller.GetFailedItemCount());
    EXPECT_EQ(2u, road->controller.GetUnsentImagePaths().size());

    knobs["sheet"]["refuse"] = false;
    road->simulator.SetKnobs(knobs);
    ASSERT_EQ(S_OK, road->controller.PostRetryFailedUploads());
    ASSERT_TRUE(PumpLoopUntil([&] { return road->view.Results().size() == 1; }, 60000, 100))
        << road->simulator.Record().toStyledString();
    EXPECT_EQ(std::vector<int>{2}, road->view.Results());
    EXPECT_EQ(0u, road->controller.GetFailedItemCount());
    const std::map<std::string, int> once = {{"scan_0001.jpg", 1}, {"scan_0002.jpg", 1}};
    EXPECT_EQ(once, ControllerRoad::PageUploads(road->simulator.Record()));
}

TEST_F(UploadControllerTest, PicturesChosenWithoutAnExamQueueNothing)
{
    road->BeginScan();
    const std::wstring pictures = MakeTempFolder(L"controller_pictures");
    WriteFileBytes(pictures + L"a.jpg", "a");
    WriteFileBytes(pictures + L"b.jpg", "b");
    road->controller.SetPlan(std::wstring(), std::wstring());
    road->view.Clear();

    EXPECT_EQ(CUploadController::kNoMarkingPlan,
              road->controller.UploadManualFiles({Ansi(pictures + L"a.jpg"), Ansi(pictures + L"b.jpg")}));
    EXPECT_FALSE(road->controller.IsManualUpload());
    PumpLoop(1000);
    EXPECT_EQ(0u, road->controller.GetFailedItemCount());
    EXPECT_TRUE(road->controller.GetUnsentImagePaths().empty());
    EXPECT_EQ(0u, road->simulator.Record()["sheet"]["starts"].size());
    EXPECT_EQ(0u, road->view.Count("upload failed"));
    EXPECT_TRUE(road->view.Results().empty());
}

// "重新上传" after pictures chosen by hand failed during a scan whose sheets failed too: the
// counters start again from 0 while the scan keeps its pages, the seven pictures that then go up
// count 7 (the result page shows three sheets), and the scan still ends with its own four.
TEST_F(UploadControllerTest, RetryAllShowsTheCountersAtZeroAndSevenChosenPicturesCountSeven)
{
    Json::Value knobs;
    knobs["sheet"]["refuse"] = true;
    road->simulator.SetKnobs(knobs);
    // Connections left open by the scan before go on; the outage closes them.
    road->simulator.Control("POST", "/sheet/drop");
    road->BeginScan();
    ASSERT_TRUE(road->Write(1, 4));
    ASSERT_TRUE(PumpLoopUntil([&] { return road->controller.GetFailedItemCount() == 2; }, 60000, 100))
        << ViewLines() << " images " << road->controller.GetScanCounts().images << " failed "
        << road->controller.GetScanCounts().failed << " unsent " << road->controller.GetUnsentImagePaths().size();
    EXPECT_EQ("0/4", road->view.Last("counters "));

    ScanJob chosen;
    chosen.folder = MakeTempFolder(L"controller_retry_all");
    chosen.prefix = L"chosen_";
    chosen.pages = 7;
    chosen.pagesPerMinute = 6000;
    chosen.targetBytes = 60 * 1024;
    CScanFolderWriter writer(chosen);
    ASSERT_TRUE(writer.Run());
    std::vector<std::string> paths;
    for (const ScannedPage& page : writer.Pages())
        paths.push_back(Ansi(page.path));
    ASSERT_EQ(S_OK, road->controller.UploadManualFiles(paths));
    ASSERT_TRUE(PumpLoopUntil([&] { return road->view.Count("upload failed") == 1; }, 60000, 100));

    // "重新上传" once the server is back.
    knobs["sheet"]["refuse"] = false;
    road->simulator.SetKnobs(knobs);
    ASSERT_EQ(S_OK, road->controller.RetryAllUploads());
    EXPECT_EQ("0/0", road->view.Last("counters "));
    EXPECT_EQ(4, road->controller.GetScanCounts().images);

    ASSERT_TRUE(PumpLoopUntil([&] { return road->view.Results().size() == 2; }, 60000, 100))
        << road->simulator.Record().toStyledString();
    std::vector<int> results = road->view.Results();
    std::sort(results.begin(), results.end());
    EXPECT_EQ((std::vector<int>{4, 7}), results);
    const std::map<std::string, int> uploads = ControllerRoad::PageUploads(road->simulator.Record());
    EXPECT_EQ(11u, uploads.size());
    for (const auto& page : uploads)
        EXPECT_EQ(1, page.second) << page.first;
    EXPECT_EQ(0u, road->controller.GetFailedItemCount());
}
