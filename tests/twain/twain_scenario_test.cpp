// The TWAIN road of a scan in one process: the controller bound to the real client library
// against the simulator, signed in with an exam chosen; the scan start posted to ScannerThread,
// the emulated scanner's pages fed in through the scan session's message entry, and the sheets
// uploaded to the simulator's sheet server; and the scanner's cancels beside a watched scan folder.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include <atl/atl.h>
#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>
#include <QuarneBase/IDataStruct.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SProbe.h>
#include <soui/STabCtrl.h>

#include "OperationDlg/OperationDlg.h"
#include "HostWindows.h"
#include "LoopPump.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "TextEncoding.h"
#include "Twain/CustomTwainErrorCode.h"
#include "TwainTestSupport.h"
#include "UIImp.h"

namespace {

const char kPortsVariable[] = "TWAIN_SIM_PORTS";
const int kSheets = 3;

void Pump(DWORD milliseconds) { PumpLoop(milliseconds); }
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return PumpLoopUntil(done, timeoutMs); }

COperationDlg* OperationWindow()
{
    return static_cast<COperationDlg*>(FindHostWindow(L"dlg_Operation"));
}

std::wstring Text(soui::SHostWnd* window, const wchar_t* name)
{
    soui::SWindow* control = window->FindChildByName(name);
    return control ? control->GetWindowText() : L"<missing>";
}

// A window message as the controller's message filter packs it.
void FeedScannerMessage(CTwainScanSession& session)
{
    void* created = nullptr;
    ASSERT_TRUE(SUCCEEDED(QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, &created)));
    CComPtr<IDataStruct> record;
    record.Attach(static_cast<IDataStruct*>(created));
    record->SetUInt(L"hwnd", 0);
    record->SetUInt(L"message", WM_NULL);
    record->SetUInt(L"wParam", 0);
    record->SetUInt(L"lParam", 0);
    record->SetUInt(L"time", GetTickCount());
    record->SetInt(L"pt.x", 0);
    record->SetInt(L"pt.y", 0);
    EXPECT_EQ(S_OK, session.DispatchTwainMessage(record));
}

// The program of the scenarios, once per process: started against the simulator, signed in, an
// exam chosen and its scan folder watched, as for the scanner's own software.
struct ScenarioProgram {
    CUIImp* controller = nullptr;
    COperationDlg* window = nullptr;
    std::wstring scanFolder;
    std::wstring planId;
};

const ScenarioProgram* StartedProgram()
{
    static ScenarioProgram* started = nullptr;
    static bool tried = false;
    if (tried)
        return started;
    tried = true;
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
    const std::string settings = "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" +
                                 std::to_string(simulator.Port("sheet")) + "\r\nscanner_wait_time=3000\r\n" +
                                 "paper_size=A4\r\n[ombi]\r\napi_base=" + ports["api_base"].asString() +
                                 "\r\nupdate_base=" + ports["update_base"].asString() + "\r\nfile_server=" +
                                 ports["files_base"].asString() + "\r\n";
    WriteFileBytes(ProgramFolder() + L"debugset.ini", settings);

    new base::AtExitManager();
    new base::MessageLoopForUI();
    ScenarioProgram program;
    program.controller = CUIImp::GetInstance();
    CUploadController& upload = program.controller->GetUploadController();
    if (program.controller->Init() != S_OK || program.controller->Login("teacher", "ombi1880") != S_OK) {
        ADD_FAILURE() << "the controller did not start or sign in";
        return nullptr;
    }
    if (!PumpUntil([] { return OperationWindow() != nullptr; }, 30000)) {
        ADD_FAILURE() << "no operation window";
        return nullptr;
    }
    COperationDlg* window = program.window = OperationWindow();

    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    if (!PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000)) {
        ADD_FAILURE() << "no exam list";
        return nullptr;
    }
    program.scanFolder = MakeTempFolder(L"twain_scenario") + L"scans";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(program.scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    if (!PumpUntil([&] { return !upload.GetPlanId().empty(); }, 30000)) {
        ADD_FAILURE() << "no plan";
        return nullptr;
    }
    program.planId = upload.GetPlanId();
    Pump(500);
    started = new ScenarioProgram(program);
    return started;
}

}  // namespace

TEST(TwainScenario, SixScannedPagesReachTheSheetServerAsThreeSheets)
{
    SimulatorControl simulator(kPortsVariable);
    // The emulated scanner with six pages.
    const std::wstring pages = MakeTempFolder(L"twain_scenario_pages");
    for (int i = 1; i <= 2 * kSheets; ++i)
        WriteScannedPage(pages + L"page_0" + std::to_wstring(i) + L".bmp", 1240, 1754, 24, i);
    ScannerScript script;
    script.Set(L"source", L"manufacturer", L"Canon Electronics Inc.");
    script.Set(L"pages", L"folder", pages);
    script.Set(L"record", L"threads", L"1");

    const ScenarioProgram* program = StartedProgram();
    ASSERT_NE(nullptr, program);
    CUIImp* controller = program->controller;
    CUploadController& upload = controller->GetUploadController();
    CTwainScanSession& session = controller->GetTwainScanSession();
    const std::wstring planId = program->planId;
    simulator.Reset();

    // The pages go into the settings' folder under "OmbiFolder\ScannerInput\"; pages of earlier
    // runs are cleared first so that the names start at tmp_0.
    std::string twainFolder;
    upload.GetScannerTempFolder(twainFolder);
    if (twainFolder.find("\\OmbiFolder\\ScannerInput\\") == std::string::npos) {
        if (twainFolder.empty() || twainFolder.back() != '\\')
            twainFolder += '\\';
        twainFolder += "OmbiFolder\\ScannerInput\\";
    }
    for (int i = 0; i < 100; ++i)
        DeleteFileW((AnsiToWide(twainFolder) + L"tmp_" + std::to_wstring(i) + L".jpg").c_str());

    // The scan start on ScannerThread selects the emulated scanner and enables it.
    controller->PostWorkerTask(CUIImp::kScannerThread,
                               base::NewRunnableMethod(&session, &CTwainScanSession::_ScannerThread_StartScan));
    ASSERT_TRUE(PumpUntil([&] { return upload.IsScannerScanning(); }, 30000)) << "the scan did not start";
    // The message arrives on the UI thread; the source takes it on ScannerThread.
    FeedScannerMessage(session);
    auto pageSaved = [&](int i) {
        return FileExists(AnsiToWide(twainFolder) + L"tmp_" + std::to_wstring(i) + L".jpg");
    };
    EXPECT_TRUE(PumpUntil([&] { return pageSaved(2 * kSheets - 1); }, 30000)) << twainFolder;
    for (int i = 0; i < 2 * kSheets; ++i)
        EXPECT_TRUE(pageSaved(i)) << twainFolder << i;

    // Each pair of pages goes up as one sheet, and the scanner's end of the scan ends the task.
    std::string taskId;
    int zips = 0;
    std::set<std::string> uploaded;
    auto countZips = [&] {
        const Json::Value record = simulator.Record();
        taskId.clear();
        for (const Json::Value& start : record["sheet"]["starts"])
            if (start["plan_id"].asString() == Utf8(planId))
                taskId = start["task_id"].asString();
        zips = 0;
        uploaded.clear();
        for (const Json::Value& zip : record["sheet"]["zips"]) {
            if (taskId.empty() || zip["task_id"].asString() != taskId || !zip["complete"].asBool())
                continue;
            ++zips;
            for (const Json::Value& entry : zip["entries"])
                uploaded.insert(entry.isObject() ? entry["name"].asString() : entry.asString());
        }
        return zips >= kSheets;
    };
    EXPECT_TRUE(PumpUntil(countZips, 90000)) << "sheets uploaded: " << zips;
    ASSERT_FALSE(taskId.empty()) << "no start command with the new plan";
    EXPECT_EQ(kSheets, zips);
    for (int i = 0; i < 2 * kSheets; ++i)
        EXPECT_EQ(1u, uploaded.count("tmp_" + std::to_string(i) + ".jpg")) << i;
    auto stopsOfTheTask = [&] {
        int stops = 0;
        const Json::Value record = simulator.Record();
        for (const Json::Value& stop : record["sheet"]["stops"])
            stops += stop["task_id"].asString() == taskId && stop["known_task"].asBool();
        return stops;
    };
    EXPECT_TRUE(PumpUntil([&] { return stopsOfTheTask() >= 3; }, 30000)) << "stops: " << stopsOfTheTask();

    // The teacher cancels while a refused selection ends too: both ends release the scanner on
    // ScannerThread, which deletes it once.
    ASSERT_TRUE(session.HasScanner());
    session.CancelScan();
    session.OnTwainError(ERR_TWAIN_USER_CLICK_CANCLE);
    controller->_UIThread_OnCancelSelectScannerSource(-1, true);
    EXPECT_TRUE(PumpUntil([&] { return !session.HasScanner(); }, 10000));
    EXPECT_FALSE(upload.IsScannerScanning());
    Pump(500);

    // A scanner of another make is refused: the scan start ends with the toast and no scanner.
    script.Set(L"source", L"manufacturer", L"Fujitsu");
    controller->PostWorkerTask(CUIImp::kScannerThread,
                               base::NewRunnableMethod(&session, &CTwainScanSession::_ScannerThread_StartScan));
    soui::SHostWnd* toast = nullptr;
    EXPECT_TRUE(PumpUntil(
        [&] {
            toast = FindHostWindow(L"系统提示");
            return toast && IsWindowVisible(toast->m_hWnd) &&
                   Text(toast, L"text_reminder_text") == L"不支持的扫描仪设备，请重新选择!";
        },
        10000));
    if (toast) {
        EXPECT_EQ(L"错误", Text(toast, L"text_rollcall_title"));
    }
    EXPECT_TRUE(PumpUntil([&] { return !session.HasScanner(); }, 10000));
    EXPECT_FALSE(upload.IsScannerScanning());

    // Every triplet of the two scans, their messages, the cancel and the releases came from
    // ScannerThread, whichever thread asked.
    const std::string scannerThread =
        " thread=" + std::to_string(controller->GetWorkerThread(CUIImp::kScannerThread).thread_id());
    const std::vector<std::string> calls = script.RecordedCalls();
    EXPECT_GT(calls.size(), 20u);
    for (const std::string& call : calls)
        EXPECT_EQ(scannerThread, call.substr(call.rfind(' '))) << call;
    RemoveFolder(pages);
}

namespace {

// A page of the scan folder, as the scanner's own software writes it: under a temporary name
// first, then renamed.
std::wstring WriteFolderPage(const std::wstring& folder, int page)
{
    const std::string name = "folder_" + std::to_string(1000 + page).substr(1) + ".jpg";
    const std::wstring path = folder + L"\\" + AnsiToWide(name);
    const std::string bytes = std::string("\xFF\xD8", 2) + std::string(20000, static_cast<char>('a' + page % 26)) +
                              name + std::string("\xFF\xD9", 2);
    WriteFileBytes(path + L".tmp", bytes);
    MoveFileW((path + L".tmp").c_str(), path.c_str());
    return path;
}

void MarkDone(LONG* done) { InterlockedExchange(done, 1); }

// Waits until ScannerThread has run what was posted to it so far, without running the UI loop:
// what the UI thread would do with it has not happened yet.
bool ScannerThreadCaughtUp(CUIImp* controller)
{
    static LONG done;
    InterlockedExchange(&done, 0);
    controller->PostWorkerTask(CUIImp::kScannerThread, base::NewRunnableFunction(&MarkDone, &done));
    return WaitUntil([] { return InterlockedCompareExchange(&done, 0, 0) != 0; }, 10000);
}

}  // namespace

TEST(TwainScenario, AScannerCancelLeavesTheWatchedFoldersPagesAndTheirFailuresAlone)
{
    SimulatorControl simulator(kPortsVariable);
    const ScenarioProgram* program = StartedProgram();
    ASSERT_NE(nullptr, program);
    CUIImp* controller = program->controller;
    CUploadController& upload = controller->GetUploadController();
    CTwainScanSession& session = controller->GetTwainScanSession();
    ASSERT_TRUE(PumpUntil([&] { return upload.GetUploadRoad().IsIdle() && !session.HasScanner(); }, 60000));
    simulator.Reset();
    const std::wstring pages = MakeTempFolder(L"twain_cancel_pages");
    for (int i = 1; i <= 3; ++i)
        WriteScannedPage(pages + L"page_0" + std::to_wstring(i) + L".bmp", 1240, 1754, 24, i);

    // A sheet of the watched folder fails while the sheet server is away, and waits for the retry.
    Json::Value knobs;
    knobs["sheet"]["refuse"] = true;
    simulator.SetKnobs(knobs);
    simulator.Control("POST", "/sheet/drop");
    int written = 0;
    WriteFolderPage(program->scanFolder, ++written);
    WriteFolderPage(program->scanFolder, ++written);
    ASSERT_TRUE(PumpUntil([&] { return upload.GetFailedItemCount() == 1; }, 120000)) << "the sheet did not fail";
    knobs["sheet"]["refuse"] = Json::Value();
    simulator.SetKnobs(knobs);

    // Each cancel of the scanner layer, while the folder is watched.
    struct Case {
        const char* name;
        std::function<void(ScannerScript&)> arrange;
        bool scans;
    };
    const Case cases[] = {
        {"the source selection closed", [](ScannerScript& script) { script.ForceResult(L"0003.0403", L"3"); }, false},
        {"the scan cancelled at its second page", [](ScannerScript& script) { script.Set(L"pages", L"cancel_at", L"2"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerScript script;
        script.Set(L"source", L"manufacturer", L"Canon Electronics Inc.");
        script.Set(L"pages", L"folder", pages);
        c.arrange(script);
        controller->PostWorkerTask(CUIImp::kScannerThread,
                                   base::NewRunnableMethod(&session, &CTwainScanSession::_ScannerThread_StartScan));
        if (c.scans) {
            ASSERT_TRUE(PumpUntil([&] { return upload.IsScannerScanning(); }, 30000)) << "the scan did not start";
            FeedScannerMessage(session);
        }
        ASSERT_TRUE(ScannerThreadCaughtUp(controller));

        // Right after the cancel, a page of the watched folder is still taken...
        const std::wstring next = WriteFolderPage(program->scanFolder, ++written);
        EXPECT_TRUE(WaitUntil([&] { return upload.GetUploadRoad().UnsentPages().count(next) != 0; }, 10000))
            << "dropped: " << Utf8(next);
        // ...and once the cancel has been shown, the failed sheet still waits for the retry.
        Pump(1000);
        EXPECT_EQ(1u, upload.GetFailedItemCount());
        EXPECT_FALSE(upload.IsScannerScanning());
        WriteFolderPage(program->scanFolder, ++written);
        ASSERT_TRUE(PumpUntil([&] { return !session.HasScanner(); }, 10000));
    }

    // "重试": every page of the folder goes up once, and nothing was given up.
    const size_t failedAfterCancels = upload.GetFailedItemCount();
    ASSERT_EQ(S_OK, upload.PostRetryFailedUploads());
    std::map<std::string, int> uploads;
    auto folderPagesUp = [&] {
        uploads.clear();
        const Json::Value record = simulator.Record();
        for (const Json::Value& zip : record["sheet"]["zips"]) {
            if (!zip["complete"].asBool() || zip["closed_task"].asBool() || !zip["known_task"].asBool())
                continue;
            for (const Json::Value& entry : zip["entries"])
                ++uploads[entry["name"].asString()];
        }
        int folderPages = 0;
        for (const auto& page : uploads)
            folderPages += page.first.compare(0, 7, "folder_") == 0 ? 1 : 0;
        return folderPages == written && upload.GetUploadRoad().IsIdle();
    };
    const bool allUp = PumpUntil(folderPagesUp, 90000);
    int folderPages = 0, scannerPages = 0, twice = 0;
    for (const auto& page : uploads) {
        (page.first.compare(0, 7, "folder_") == 0 ? folderPages : scannerPages) += page.second;
        twice += page.second > 1 ? 1 : 0;
    }
    printf("scanner cancels beside a watched folder: folder pages written %d, received %d, received twice %d; "
           "scanner pages received %d; failed sheets after the cancels %d; pages given up %d\n",
           written, folderPages, twice, scannerPages, static_cast<int>(failedAfterCancels),
           static_cast<int>(upload.GetUploadRoad().PagesNotUploaded().size()));
    EXPECT_TRUE(allUp);
    EXPECT_EQ(0, twice);
    EXPECT_TRUE(upload.GetUploadRoad().PagesNotUploaded().empty());
    EXPECT_EQ(0u, upload.GetFailedItemCount());
    RemoveFolder(pages);
}
