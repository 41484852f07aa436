// The teacher's main road in one process, as the program runs it: the controller bound to the
// real client library, which talks to the simulator; the sign-in, the exam choice on the
// operation window, the scanner stand-in filling the scan folder, and the result page.
#include <gtest/gtest.h>

#include <set>

#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>
#include <soui/SProbe.h>
#include <soui/STabCtrl.h>
#include <soui/STileView.h>

#include "OperationDlg/OperationDlg.h"
#include "ScanFolderWriter.h"
#include "LoopPump.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UIImp.h"

namespace {

const char kPortsVariable[] = "OPERATION_SIM_PORTS";
const int kSheets = 3;

void Pump(DWORD milliseconds) { PumpLoop(milliseconds); }
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return PumpLoopUntil(done, timeoutMs); }

BOOL CALLBACK FindOperationWindow(HWND window, LPARAM param)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    auto* host = reinterpret_cast<soui::SHostWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host && host->m_hWnd == window && host->GetHostAttributes().name == L"dlg_Operation") {
        *reinterpret_cast<COperationDlg**>(param) = static_cast<COperationDlg*>(host);
        return FALSE;
    }
    return TRUE;
}

COperationDlg* OperationWindow()
{
    COperationDlg* found = nullptr;
    EnumWindows(&FindOperationWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring Text(COperationDlg* window, const wchar_t* name)
{
    soui::SWindow* control = window->FindChildByName(name);
    return control ? control->GetWindowText() : L"<missing>";
}

int Page(COperationDlg* window, const wchar_t* name)
{
    soui::SWindow* tab = window->FindChildByName(name);
    return tab ? static_cast<soui::STabCtrl*>(tab)->GetCurSel() : -1;
}

void Screenshot(COperationDlg* window, const std::wstring& name)
{
    const std::wstring folder = ProgramFolder() + L"screenshots";
    CreateDirectoryW(folder.c_str(), nullptr);
    window->GetRoot()->UpdateLayout();
    soui::SProbe::RenderToPng(window, folder + L"\\scenario_" + name + L".png");
}

std::set<std::string> ZipEntryNames(const Json::Value& zip)
{
    std::set<std::string> names;
    for (const Json::Value& entry : zip["entries"])
        names.insert(entry.isObject() ? entry["name"].asString() : entry.asString());
    return names;
}

// Starts the controller and signs in, once per process: the operation window.
COperationDlg* SignIn(SimulatorControl& simulator)
{
    static bool started = false;
    if (!started) {
        started = true;
        const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
        const std::string settings = "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" +
                                     std::to_string(simulator.Port("sheet")) + "\r\nscanner_wait_time=3000\r\n" +
                                     "[ombi]\r\napi_base=" + ports["api_base"].asString() + "\r\nupdate_base=" +
                                     ports["update_base"].asString() + "\r\nfile_server=" +
                                     ports["files_base"].asString() + "\r\n";
        WriteFileBytes(ProgramFolder() + L"debugset.ini", settings);

        new base::AtExitManager();
        new base::MessageLoopForUI();
        CUIImp* controller = CUIImp::GetInstance();
        if (controller->Init() != S_OK)
            return nullptr;
        // Sign-in with the simulator's demo account; the operation window follows.
        if (controller->Login("teacher", "ombi1880") != S_OK)
            return nullptr;
    }
    PumpUntil([] { return OperationWindow() != nullptr; }, 30000);
    return OperationWindow();
}

// "扫描答题卡", the first exam, a new scan folder and "下一步": the monitor watches the folder
// and a new plan is made. The scan folder, or empty when that did not happen.
std::wstring StartScanning(COperationDlg* window, const std::wstring& name)
{
    CUIImp* controller = CUIImp::GetInstance();
    const std::wstring previousPlan = controller->GetPlanId();
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    if (!PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000))
        return std::wstring();
    const std::wstring scanFolder = MakeTempFolder(name) + L"Ombi阅卷扫描目录";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    if (!PumpUntil(
            [&] {
                return !controller->GetPlanId().empty() && controller->GetPlanId() != previousPlan &&
                       FileExists(scanFolder);
            },
            30000))
        return std::wstring();
    Pump(500);
    return scanFolder;
}

// The tasks the sheet server started for the plan, in order.
std::vector<std::string> TasksOfPlan(const Json::Value& record, const std::wstring& planId)
{
    std::vector<std::string> tasks;
    for (const Json::Value& start : record["sheet"]["starts"])
        if (start["plan_id"].asString() == Utf8(planId))
            tasks.push_back(start["task_id"].asString());
    return tasks;
}

// The entries of each complete zip of the task, and how many stops it had.
std::vector<std::set<std::string>> ZipsOfTask(const Json::Value& record, const std::string& taskId, int* stops)
{
    std::vector<std::set<std::string>> zips;
    for (const Json::Value& zip : record["sheet"]["zips"])
        if (zip["task_id"].asString() == taskId && zip["complete"].asBool())
            zips.push_back(ZipEntryNames(zip));
    *stops = 0;
    for (const Json::Value& stop : record["sheet"]["stops"])
        if (stop["task_id"].asString() == taskId)
            ++*stops;
    return zips;
}

}  // namespace

TEST(OperationScenario, FromSignInToTheNumberOfUploadedSheets)
{
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    EXPECT_EQ(L"王老师", Text(window, L"text_user_name"));
    Screenshot(window, L"1_home");

    // "扫描答题卡", then the exam list of manual marking.
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000)) << "no exam list";
    const std::wstring examTitle = Text(window, L"edit_task_name");
    // The simulator lists four exams.
    auto* examList = static_cast<soui::STileView*>(window->FindChildByName(L"lv_dropBox_examlist"));
    ASSERT_NE(nullptr, examList);
    EXPECT_EQ(4, examList->GetItemCount());
    EXPECT_EQ(CScannerPanelManager::kPageChooseExam, Page(window, L"tab_scanner"));
    Screenshot(window, L"2_exam_page");

    // The scan folder, then "下一步".
    const std::wstring scanFolder = MakeTempFolder(L"operation_scenario") + L"Ombi阅卷扫描目录";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    EXPECT_EQ(CScannerPanelManager::kPageScanning, Page(window, L"tab_scanner"));
    EXPECT_TRUE(window->FindChildByName(L"wnd_file_manage_tip")->IsVisible(TRUE));
    Screenshot(window, L"3_start_the_scanner");
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return !controller->GetPlanId().empty() && FileExists(scanFolder); }, 30000))
        << "no plan or no scan folder";
    const std::wstring planId = controller->GetPlanId();
    Pump(500);

    // The scanner's software writes the sheets; the window counts them.
    ScanJob job;
    job.folder = scanFolder;
    job.pages = 2 * kSheets;
    job.pagesPerMinute = 240;
    job.targetBytes = 80 * 1024;
    CScanFolderWriter writer(job);
    ASSERT_TRUE(writer.Run()) << Ansi(writer.Error());
    ASSERT_TRUE(PumpUntil([&] { return Text(window, L"text_sacnner_recv_count") == std::to_wstring(2 * kSheets); },
                          30000));
    Screenshot(window, L"4_scanning");

    // After the quiet time the scan ends and the result page shows the sheets.
    ASSERT_TRUE(PumpUntil([&] { return Page(window, L"tab_main") == COperationDlg::kPageResult; }, 60000))
        << "no result page";
    PumpUntil([&] { return Text(window, L"text_upload_finished") != L"成功上传0份答题卡"; }, 5000);
    EXPECT_EQ(L"成功上传" + std::to_wstring(kSheets) + L"份答题卡", Text(window, L"text_upload_finished"));
    Screenshot(window, L"5_result");

    // What the platform received.
    const Json::Value record = simulator.Record();
    bool planCreated = false;
    for (const Json::Value& call : record["calls"]) {
        if (call["call"].asString() == "createSheetPlan") {
            planCreated = true;
            EXPECT_EQ(Utf8(examTitle), call["params"]["name"].asString());
        }
    }
    EXPECT_TRUE(planCreated);
    std::string taskId;
    for (const Json::Value& start : record["sheet"]["starts"])
        if (start["plan_id"].asString() == Utf8(planId))
            taskId = start["task_id"].asString();
    ASSERT_FALSE(taskId.empty()) << "no start command with the new plan";
    std::set<std::string> uploaded;
    int zips = 0;
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (zip["task_id"].asString() != taskId || !zip["complete"].asBool())
            continue;
        ++zips;
        for (const std::string& name : ZipEntryNames(zip))
            uploaded.insert(name);
    }
    EXPECT_EQ(kSheets, zips);
    for (const ScannedPage& page : writer.Pages()) {
        const std::wstring name = page.path.substr(page.path.find_last_of(L'\\') + 1);
        EXPECT_EQ(1u, uploaded.count(Utf8(name))) << Utf8(name);
    }
    int stops = 0;
    for (const Json::Value& stop : record["sheet"]["stops"])
        if (stop["task_id"].asString() == taskId)
            ++stops;
    EXPECT_EQ(3, stops);
}

// Pictures chosen by hand go up as one zip with the end command, and the result page counts them;
// against a server that refuses, they wait on the failure page until "重新上传" sends them.
TEST(OperationScenario, PicturesChosenByHandGoUpAsOneItemAndARefusedOneWaitsForTheRetry)
{
    SimulatorControl simulator(kPortsVariable);
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    ASSERT_FALSE(StartScanning(window, L"operation_manual").empty()) << "no plan or no scan folder";
    const std::wstring planId = controller->GetPlanId();

    // Seven real answer-sheet pictures in a folder of their own.
    ScanJob job;
    job.folder = MakeTempFolder(L"operation_manual_pictures");
    job.prefix = L"chosen_";
    job.pages = 7;
    job.pagesPerMinute = 6000;
    job.targetBytes = 80 * 1024;
    CScanFolderWriter writer(job);
    ASSERT_TRUE(writer.Run()) << Ansi(writer.Error());
    std::vector<std::string> paths;
    std::set<std::string> names;
    for (const ScannedPage& page : writer.Pages()) {
        paths.push_back(Ansi(page.path));
        names.insert(Utf8(page.path.substr(page.path.find_last_of(L'\\') + 1)));
    }
    ASSERT_EQ(7u, paths.size());

    ASSERT_EQ(S_OK, controller->UploadManualFiles(paths));
    ASSERT_TRUE(PumpUntil([&] { return Page(window, L"tab_main") == COperationDlg::kPageResult; }, 60000))
        << "no result page";
    EXPECT_TRUE(window->FindChildByName(L"window_upload_success")->IsVisible(TRUE));
    EXPECT_EQ(L"成功上传3份答题卡", Text(window, L"text_upload_finished"));  // seven pages, three sheets
    ASSERT_FALSE(controller->GetUploadRoad().FinishedTasks().empty());
    EXPECT_EQ(7, controller->GetUploadRoad().FinishedTasks().back().uploaded);
    Screenshot(window, L"6_manual_result");

    Json::Value record = simulator.Record();
    std::vector<std::string> tasks = TasksOfPlan(record, planId);
    ASSERT_EQ(1u, tasks.size()) << record.toStyledString();
    int stops = 0;
    std::vector<std::set<std::string>> zips = ZipsOfTask(record, tasks[0], &stops);
    ASSERT_EQ(1u, zips.size());
    EXPECT_EQ(names, zips[0]);
    EXPECT_EQ(3, stops);
    // The teacher's own files stay where they are.
    for (const ScannedPage& page : writer.Pages())
        EXPECT_TRUE(FileExists(page.path)) << Utf8(page.path);

    // The server refuses every connection: the pictures end on the failure page.
    Json::Value refuse;
    refuse["sheet"]["refuse"] = true;
    simulator.SetKnobs(refuse);
    soui::SProbe::FireEvent(window, L"btn_go_on_upload", soui::EVT_CMD);
    ASSERT_EQ(S_OK, controller->UploadManualFiles(paths));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Page(window, L"tab_main") == COperationDlg::kPageResult &&
                   window->FindChildByName(L"window_upload_failed")->IsVisible(TRUE);
        },
        120000))
        << "no failure page";
    EXPECT_EQ(1u, controller->GetFailedItemCount());
    Screenshot(window, L"7_manual_failed");

    // "重新上传" once the server is back: the same seven pictures go up and end their task.
    Json::Value accept;
    accept["sheet"]["refuse"] = Json::Value();
    simulator.SetKnobs(accept);
    soui::SProbe::FireEvent(window, L"btn_upload_failed_begin_uplaod", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return window->FindChildByName(L"window_upload_success")->IsVisible(TRUE); }, 60000))
        << "the retry did not end on the result page";
    EXPECT_EQ(L"成功上传3份答题卡", Text(window, L"text_upload_finished"));
    EXPECT_EQ(7, controller->GetUploadRoad().FinishedTasks().back().uploaded);
    EXPECT_EQ(0u, controller->GetFailedItemCount());
    record = simulator.Record();
    tasks = TasksOfPlan(record, planId);
    ASSERT_EQ(2u, tasks.size()) << record.toStyledString();
    zips = ZipsOfTask(record, tasks[1], &stops);
    ASSERT_EQ(1u, zips.size());
    EXPECT_EQ(names, zips[0]);
    EXPECT_EQ(3, stops);
}
