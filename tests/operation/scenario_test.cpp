// The teacher's main road in one process, as the program runs it: the controller bound to the
// real client library, which talks to the simulator; the sign-in, the exam choice on the
// operation window, the scanner stand-in filling the scan folder, and the result page.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>
#include <soui/SProbe.h>
#include <soui/STabCtrl.h>
#include <soui/STileView.h>

#include "OperationDlg/OperationDlg.h"
#include "ScanFolderWriter.h"
#include "ScriptedDialogs.h"
#include "LoopPump.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "TextEncoding.h"
#include "UIImp.h"

namespace {

const char kPortsVariable[] = "OPERATION_SIM_PORTS";
const int kSheets = 3;

void Pump(DWORD milliseconds) { PumpLoop(milliseconds); }
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 100)
{
    return PumpLoopUntil(done, timeoutMs, stepMs);
}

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
    CUploadController& upload = controller->GetUploadController();
    const std::wstring previousPlan = upload.GetPlanId();
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    if (!PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000))
        return std::wstring();
    const std::wstring scanFolder = MakeTempFolder(name) + L"Ombi阅卷扫描目录";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    if (!PumpUntil(
            [&] {
                return !upload.GetPlanId().empty() && upload.GetPlanId() != previousPlan &&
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

// Real answer-sheet pictures in a folder of their own, named prefix0001.jpg and on.
std::vector<std::wstring> MakePictures(const std::wstring& folderName, const std::wstring& prefix, int count)
{
    ScanJob job;
    job.folder = MakeTempFolder(folderName);
    job.prefix = prefix;
    job.pages = count;
    job.pagesPerMinute = 6000;
    job.targetBytes = 80 * 1024;
    CScanFolderWriter writer(job);
    std::vector<std::wstring> paths;
    if (!writer.Run())
        return paths;
    for (const ScannedPage& page : writer.Pages())
        paths.push_back(page.path);
    return paths;
}

std::string NameOf(const std::wstring& path) { return Utf8(path.substr(path.find_last_of(L'\\') + 1)); }

// "上传文件" with the file dialog answering the given files (all in one folder).
void ChoosePictures(COperationDlg* window, const std::vector<std::wstring>& paths)
{
    ScriptedDialogs& dialogs = TestDialogs();
    dialogs.Reset();
    const std::wstring folder = paths[0].substr(0, paths[0].find_last_of(L'\\'));
    dialogs.chosenFiles = {folder};
    for (const std::wstring& path : paths)
        dialogs.chosenFiles.push_back(path.substr(path.find_last_of(L'\\') + 1));
    soui::SProbe::FireEvent(window, L"btn_uploading_manual", soui::EVT_CMD);
}

bool Visible(COperationDlg* window, const wchar_t* name)
{
    soui::SWindow* control = window->FindChildByName(name);
    return control && control->IsVisible(TRUE);
}

// What the server and the controller hold, to tell that a choice queued nothing.
struct Queued {
    size_t starts = 0;
    size_t finished = 0;
    size_t failedItems = 0;
    bool operator==(const Queued& o) const
    {
        return starts == o.starts && finished == o.finished && failedItems == o.failedItems;
    }
};

Queued QueuedNow(SimulatorControl& simulator)
{
    CUIImp* controller = CUIImp::GetInstance();
    return {simulator.Record()["sheet"]["starts"].size(), controller->GetUploadController().GetUploadRoad().FinishedTasks().size(),
            controller->GetUploadController().GetFailedItemCount()};
}

// The teacher is asked to choose the exam first; the tip is closed again.
bool AskedForTheExam(COperationDlg* window)
{
    const bool asked = Visible(window, L"wnd_choose_mission_tip") && Visible(window, L"wnd_cover_ban_operation");
    soui::SProbe::FireEvent(window, L"btn_ok_choose_mission_tip", soui::EVT_CMD);
    return asked && !Visible(window, L"wnd_choose_mission_tip");
}

// The manual tasks of the plan: the names in each one's complete zips.
std::vector<std::set<std::string>> ZipsOfPlan(const Json::Value& record, const std::wstring& planId)
{
    std::vector<std::set<std::string>> zips;
    for (const std::string& task : TasksOfPlan(record, planId)) {
        int stops = 0;
        for (const std::set<std::string>& zip : ZipsOfTask(record, task, &stops))
            zips.push_back(zip);
    }
    return zips;
}

// The scanner's software writing a job on a thread of its own while the window runs; joined on
// every way out of a test.
class BackgroundScan {
public:
    explicit BackgroundScan(const ScanJob& job)
        : m_thread([this, job] {
              m_scanned = CScanFolderWriter(job).Run();
              m_done = true;
          })
    {
    }
    ~BackgroundScan() { m_thread.join(); }
    bool Scanned() const { return m_scanned; }
    bool Done() const { return m_done; }

private:
    std::atomic<bool> m_scanned{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The texts the result page shows, in order, until count more tasks have ended.
std::vector<std::wstring> ResultsShownUntil(COperationDlg* window, size_t count, DWORD timeoutMs)
{
    CUploadRoad& road = CUIImp::GetInstance()->GetUploadController().GetUploadRoad();
    const size_t until = road.FinishedTasks().size() + count;
    std::vector<std::wstring> shown;
    auto look = [&] {
        if (Page(window, L"tab_main") != COperationDlg::kPageResult)
            return;
        const std::wstring text = Text(window, L"text_upload_finished");
        if (shown.empty() || shown.back() != text)
            shown.push_back(text);
    };
    PumpUntil(
        [&] {
            look();
            return road.FinishedTasks().size() >= until;
        },
        timeoutMs, 50);
    Pump(1000);
    look();
    return shown;
}

// How the pages written fared on the sheet server, for the test's output: how many it took whole,
// how many more than once, the plan each went into, and the plan of each task it started.
struct Delivery {
    int written = 0;
    int received = 0;
    int twice = 0;
    std::map<std::string, std::set<std::wstring>> plansOfPage;
    std::string tasks;
};

Delivery DeliveryOf(const Json::Value& record, const std::vector<std::string>& written)
{
    Delivery delivery;
    delivery.written = static_cast<int>(written.size());
    std::map<std::string, std::wstring> planOfTask;
    std::map<std::string, int> pagesOfTask;
    std::vector<std::string> taskOrder;
    for (const Json::Value& start : record["sheet"]["starts"]) {
        const std::string task = start["task_id"].asString();
        planOfTask[task] = Utf8ToWide(start["plan_id"].asString());
        taskOrder.push_back(task);
    }
    std::map<std::string, int> uploads;
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (!zip["complete"].asBool() || zip["closed_task"].asBool() || !zip["known_task"].asBool())
            continue;
        const std::string task = zip["task_id"].asString();
        for (const std::string& name : ZipEntryNames(zip)) {
            ++uploads[name];
            ++pagesOfTask[task];
            delivery.plansOfPage[name].insert(planOfTask[task]);
        }
    }
    for (const std::string& name : written) {
        const auto found = uploads.find(name);
        delivery.received += found != uploads.end() ? 1 : 0;
        delivery.twice += found != uploads.end() && found->second > 1 ? 1 : 0;
    }
    for (const std::string& task : taskOrder)
        delivery.tasks += (delivery.tasks.empty() ? "" : ", ") + task + " -> plan " + Utf8(planOfTask[task]) + " (" +
                          std::to_string(pagesOfTask[task]) + " pages)";
    return delivery;
}

void Report(const std::string& what, const Delivery& delivery, int shownFailed)
{
    printf("%s: %d pages written, %d received, %d received twice, %d shown failed; tasks: %s\n", what.c_str(),
           delivery.written, delivery.received, delivery.twice, shownFailed,
           delivery.tasks.empty() ? "none" : delivery.tasks.c_str());
}

// The plans the platform created, by the marking mode they were asked for.
std::multimap<int, std::wstring> CreatedPlans(const Json::Value& record)
{
    std::multimap<int, std::wstring> plans;
    for (const Json::Value& call : record["calls"])
        if (call["call"].asString() == "createSheetPlan" && call["answer"].isObject() &&
            call["answer"]["data"].isObject())
            plans.emplace(call["params"]["wayOfCheck"].asInt(),
                          Utf8ToWide(call["answer"]["data"]["id"].asString()));
    return plans;
}

// Runs the window until done(), noting the most pages the scanning page showed failed and whether
// the plan-error box showed.
class Watch {
public:
    explicit Watch(COperationDlg* window) : m_window(window) {}
    bool Until(const std::function<bool()>& done, DWORD timeoutMs)
    {
        return PumpUntil(
            [&] {
                Look();
                return done();
            },
            timeoutMs, 50);
    }
    void Look()
    {
        m_maxFailed = std::max(m_maxFailed, _wtoi(Text(m_window, L"text_upload_failed_count").c_str()));
        m_planErrorSeen = m_planErrorSeen || Visible(m_window, L"wnd_create_mission_error");
    }
    int MaxFailed() const { return m_maxFailed; }
    bool PlanErrorSeen() const { return m_planErrorSeen; }

private:
    COperationDlg* m_window;
    int m_maxFailed = 0;
    bool m_planErrorSeen = false;
};

std::vector<std::string> PageNames(int first, int last)
{
    std::vector<std::string> names;
    for (int page = first; page <= last; ++page)
        names.push_back(ScanPageName(page));
    return names;
}

// The scanner's software writes pages first..last into the folder while the window runs.
bool WritePages(Watch& watch, const std::wstring& folder, int first, int last)
{
    ScanJob job;
    job.folder = folder;
    job.firstPage = first;
    job.pages = last - first + 1;
    job.pagesPerMinute = 240;
    job.targetBytes = 80 * 1024;
    BackgroundScan scanner(job);
    watch.Until([&] { return scanner.Done(); }, 60000);
    return scanner.Done() && scanner.Scanned();
}

}  // namespace

// Runs first: right after the sign-in no exam has been chosen.
TEST(OperationScenario, PicturesChosenByHandGoIntoThePlanOfTheExamShownAndNowhereWithoutOne)
{
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    CUploadController& upload = controller->GetUploadController();
    const std::vector<std::wstring> pictures = MakePictures(L"operation_plan_pictures", L"chosen_", 3);
    ASSERT_EQ(3u, pictures.size());
    std::set<std::string> names;
    for (const std::wstring& path : pictures)
        names.insert(NameOf(path));

    // No exam chosen since the sign-in: the teacher is told, nothing is queued.
    const Queued before = QueuedNow(simulator);
    ChoosePictures(window, pictures);
    EXPECT_TRUE(AskedForTheExam(window)) << "no exam";
    Pump(1500);
    EXPECT_EQ(before, QueuedNow(simulator)) << "no exam";

    // The exam chosen and "下一步", but the plan's answer is held until the pictures were chosen.
    Json::Value slowPlan;
    slowPlan["homework"]["fault"] = "stall";
    slowPlan["homework"]["only_call"] = "createSheetPlan";
    slowPlan["homework"]["stall_seconds"] = 120;
    slowPlan["homework"]["stall_until_changed"] = true;
    slowPlan["homework"]["times"] = 1;
    simulator.SetKnobs(slowPlan);
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000)) << "no exam list";
    const std::wstring scanFolder = MakeTempFolder(L"operation_plan") + L"Ombi阅卷扫描目录";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    ChoosePictures(window, pictures);
    EXPECT_TRUE(upload.GetPlanId().empty());
    EXPECT_TRUE(AskedForTheExam(window)) << "plan on its way";
    EXPECT_EQ(before, QueuedNow(simulator)) << "plan on its way";
    Json::Value answerThePlan;
    answerThePlan["homework"]["fault"] = Json::nullValue;
    simulator.SetKnobs(answerThePlan);

    // The plan is there: the pictures go into it, one zip with the three of them.
    ASSERT_TRUE(PumpUntil([&] { return !upload.GetPlanId().empty(); }, 30000)) << "no plan";
    const std::wstring firstPlan = upload.GetPlanId();
    ChoosePictures(window, pictures);
    EXPECT_FALSE(Visible(window, L"wnd_choose_mission_tip"));
    ASSERT_TRUE(PumpUntil([&] { return QueuedNow(simulator).finished == before.finished + 1; }, 60000));
    EXPECT_EQ(3, upload.GetUploadRoad().FinishedTasks().back().uploaded);
    EXPECT_EQ((std::vector<std::set<std::string>>{names}), ZipsOfPlan(simulator.Record(), firstPlan));

    // The exam page now shows computer marking's exam; the plan is still manual marking's. The
    // pictures do not go silently into the plan of before.
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"imgbtn_check_computer", soui::EVT_CMD);
    Pump(1000);
    const Queued withOldPlan = QueuedNow(simulator);
    ChoosePictures(window, pictures);
    EXPECT_TRUE(AskedForTheExam(window)) << "another exam shown";
    Pump(1500);
    EXPECT_EQ(withOldPlan, QueuedNow(simulator)) << "another exam shown";

    // "下一步" makes the shown exam's plan; the pictures go there.
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return !upload.GetPlanId().empty() && upload.GetPlanId() != firstPlan; },
                          30000));
    const std::wstring secondPlan = upload.GetPlanId();
    ChoosePictures(window, pictures);
    ASSERT_TRUE(PumpUntil([&] { return QueuedNow(simulator).finished == withOldPlan.finished + 1; }, 60000));

    const Json::Value record = simulator.Record();
    EXPECT_EQ((std::vector<std::set<std::string>>{names}), ZipsOfPlan(record, firstPlan));
    EXPECT_EQ((std::vector<std::set<std::string>>{names}), ZipsOfPlan(record, secondPlan));
    EXPECT_EQ(2u, record["sheet"]["starts"].size());
    EXPECT_EQ(0u, upload.GetFailedItemCount());
    printf("pictures chosen 4 times: plan %s received %d zip(s), plan %s %d, %d task(s) started in all\n",
           Utf8(firstPlan).c_str(), static_cast<int>(ZipsOfPlan(record, firstPlan).size()), Utf8(secondPlan).c_str(),
           static_cast<int>(ZipsOfPlan(record, secondPlan).size()),
           static_cast<int>(record["sheet"]["starts"].size()));

    // Back to manual marking for the scenarios after this one.
    soui::SProbe::FireEvent(window, L"imgbtn_check_manual", soui::EVT_CMD);
    TestDialogs().Reset();
    Pump(1000);
}

TEST(OperationScenario, FromSignInToTheNumberOfUploadedSheets)
{
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    CUploadController& upload = controller->GetUploadController();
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
    ASSERT_TRUE(PumpUntil([&] { return !upload.GetPlanId().empty() && FileExists(scanFolder); }, 30000))
        << "no plan or no scan folder";
    const std::wstring planId = upload.GetPlanId();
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
    CUploadController& upload = controller->GetUploadController();
    ASSERT_FALSE(StartScanning(window, L"operation_manual").empty()) << "no plan or no scan folder";
    const std::wstring planId = upload.GetPlanId();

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

    ASSERT_EQ(S_OK, upload.UploadManualFiles(paths));
    ASSERT_TRUE(PumpUntil([&] { return Page(window, L"tab_main") == COperationDlg::kPageResult; }, 60000))
        << "no result page";
    EXPECT_TRUE(window->FindChildByName(L"window_upload_success")->IsVisible(TRUE));
    EXPECT_EQ(L"成功上传3份答题卡", Text(window, L"text_upload_finished"));  // seven pages, three sheets
    ASSERT_FALSE(upload.GetUploadRoad().FinishedTasks().empty());
    EXPECT_EQ(7, upload.GetUploadRoad().FinishedTasks().back().uploaded);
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
    ASSERT_EQ(S_OK, upload.UploadManualFiles(paths));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Page(window, L"tab_main") == COperationDlg::kPageResult &&
                   window->FindChildByName(L"window_upload_failed")->IsVisible(TRUE);
        },
        120000))
        << "no failure page";
    EXPECT_EQ(1u, upload.GetFailedItemCount());
    Screenshot(window, L"7_manual_failed");

    // "重新上传" once the server is back: the same seven pictures go up and end their task.
    Json::Value accept;
    accept["sheet"]["refuse"] = Json::Value();
    simulator.SetKnobs(accept);
    soui::SProbe::FireEvent(window, L"btn_upload_failed_begin_uplaod", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return window->FindChildByName(L"window_upload_success")->IsVisible(TRUE); }, 60000))
        << "the retry did not end on the result page";
    EXPECT_EQ(L"成功上传3份答题卡", Text(window, L"text_upload_finished"));
    EXPECT_EQ(7, upload.GetUploadRoad().FinishedTasks().back().uploaded);
    EXPECT_EQ(0u, upload.GetFailedItemCount());
    record = simulator.Record();
    tasks = TasksOfPlan(record, planId);
    ASSERT_EQ(2u, tasks.size()) << record.toStyledString();
    zips = ZipsOfTask(record, tasks[1], &stops);
    ASSERT_EQ(1u, zips.size());
    EXPECT_EQ(names, zips[0]);
    EXPECT_EQ(3, stops);
}

// A name that the ANSI code page cannot hold would fail at every attempt: the choice refuses it
// with the window's message about unsuitable files, and nothing is queued.
TEST(OperationScenario, APictureNamedOutsideTheAnsiCodePageIsRefusedAtTheChoice)
{
    SimulatorControl simulator(kPortsVariable);
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    ASSERT_FALSE(StartScanning(window, L"operation_names").empty()) << "no plan or no scan folder";
    std::vector<std::wstring> pictures = MakePictures(L"operation_names_pictures", L"chosen_", 2);
    ASSERT_EQ(2u, pictures.size());
    const std::wstring outside = pictures[1].substr(0, pictures[1].find_last_of(L'\\') + 1) + L"k\u0151.jpg";
    ASSERT_NE(outside, AnsiToWide(WideToAnsi(outside)));
    ASSERT_TRUE(MoveFileW(pictures[1].c_str(), outside.c_str()));
    pictures[1] = outside;

    const Queued before = QueuedNow(simulator);
    ChoosePictures(window, pictures);
    EXPECT_EQ(std::vector<std::wstring>{L"MessageBox|您选择的文件类型或大小不符合，系统仅支持jpg（50kb～30mb）格式的图片|提醒|0"},
              TestDialogs().CallsNamed(L"MessageBox"));
    Pump(3000);
    EXPECT_EQ(before, QueuedNow(simulator));
    EXPECT_FALSE(window->FindChildByName(L"window_upload_failed")->IsVisible(TRUE));
    TestDialogs().Reset();
}

// A scan and pictures chosen by hand at the same time: the scanning page keeps counting the scan,
// and each shows its own count on the result page.
TEST(OperationScenario, TheScanAndThePicturesChosenByHandEachShowTheirOwnCount)
{
    SimulatorControl simulator(kPortsVariable);
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    const std::wstring scanFolder = StartScanning(window, L"operation_counts");
    ASSERT_FALSE(scanFolder.empty()) << "no plan or no scan folder";
    const std::vector<std::wstring> pictures = MakePictures(L"operation_counts_pictures", L"chosen_", 7);
    ASSERT_EQ(7u, pictures.size());

    // Two sheets, a page every 1.5 s, written while the window runs.
    ScanJob job;
    job.folder = scanFolder;
    job.pages = 4;
    job.pagesPerMinute = 40 / TimeScale();
    job.targetBytes = 80 * 1024;
    BackgroundScan scanner(job);
    ASSERT_TRUE(PumpUntil([&] { return Text(window, L"text_upload_finished_count") == L"2"; }, 30000));

    // The pictures' task is ended slowly, so that the scanning page is seen after their upload.
    Json::Value slowStop;
    // Not stretched: the answer must come within the channels' 10 s receive.
    slowStop["sheet"]["stop_reply_delay"] = 6;
    slowStop["sheet"]["times"] = 1;
    simulator.SetKnobs(slowStop);
    const size_t finishedBefore = controller->GetUploadController().GetUploadRoad().FinishedTasks().size();
    ChoosePictures(window, pictures);
    ASSERT_TRUE(PumpUntil(
        [&] {
            const Json::Value record = simulator.Record();
            for (const Json::Value& zip : record["sheet"]["zips"])
                if (zip["complete"].asBool() && zip["entries"].size() == 7)
                    return true;
            return false;
        },
        30000));
    Pump(500);
    ASSERT_EQ(finishedBefore, controller->GetUploadController().GetUploadRoad().FinishedTasks().size()) << "the stop was not slow";
    EXPECT_EQ(L"2", Text(window, L"text_upload_finished_count"));
    EXPECT_EQ(L"0", Text(window, L"text_upload_failed_count"));

    // The scan goes on with its second sheet. The pictures' task ends first, then the scan's; the
    // result page shows each one's own count.
    EXPECT_EQ((std::vector<std::wstring>{L"成功上传3份答题卡", L"成功上传2份答题卡"}),
              ResultsShownUntil(window, 2, 60000));
    EXPECT_TRUE(scanner.Scanned());
    std::map<bool, int> uploadedByKind;
    const std::vector<CUploadRoad::FinishedTask> finished = controller->GetUploadController().GetUploadRoad().FinishedTasks();
    for (size_t i = finishedBefore; i < finished.size(); ++i)
        uploadedByKind[finished[i].manual] = finished[i].uploaded;
    EXPECT_EQ((std::map<bool, int>{{false, 4}, {true, 7}}), uploadedByKind);
}

// The teacher cancels a scan while one of its sheets hangs on a stalled connection and scans the
// next exam. The cancelled scan's sheets still go up, once, into its own task, and its end comes
// after the next scan's result; it leaves that result as it is.
TEST(OperationScenario, AScanCancelledWhileASheetHangsDoesNotReplaceTheNextScansCount)
{
    SimulatorControl simulator(kPortsVariable);
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    CUploadController& upload = controller->GetUploadController();
    const std::wstring firstFolder = StartScanning(window, L"operation_cancel_first");
    ASSERT_FALSE(firstFolder.empty()) << "no plan or no scan folder";
    const std::wstring firstPlan = upload.GetPlanId();
    // Fresh connections: the second one opened from now on stalls at its first zip.
    upload.PostCloseConnections();
    ASSERT_TRUE(PumpUntil(
        [&] { return simulator.SheetConnectionsClosed(); }, 10000))
        << "the connections of before are still open";
    Json::Value stall;
    stall["sheet"]["stall_connection"] = 2;
    simulator.SetKnobs(stall);

    ScanJob job;
    job.folder = firstFolder;
    job.pages = 10;
    job.pagesPerMinute = 120;
    job.targetBytes = 80 * 1024;
    BackgroundScan scanner(job);
    Json::Value record;
    ASSERT_TRUE(PumpUntil(
        [&] {
            record = simulator.Record();
            bool stalled = false;
            for (const Json::Value& fault : record["faults"])
                stalled = stalled || fault["fault"].asString() == "stall_connection";
            int zips = 0;
            for (const std::string& task : TasksOfPlan(record, firstPlan)) {
                int stops = 0;
                zips += static_cast<int>(ZipsOfTask(record, task, &stops).size());
            }
            return stalled && zips >= 4 && scanner.Scanned();
        },
        30000));

    // "取消", then the next exam: two sheets.
    soui::SProbe::FireEvent(window, L"btn_connecting_cancel_task", soui::EVT_CMD);
    EXPECT_EQ(COperationDlg::kPageHome, Page(window, L"tab_main"));
    const size_t finishedBefore = upload.GetUploadRoad().FinishedTasks().size();
    const std::wstring secondFolder = StartScanning(window, L"operation_cancel_second");
    ASSERT_FALSE(secondFolder.empty()) << "no plan or no scan folder";
    const std::wstring secondPlan = upload.GetPlanId();
    ScanJob next;
    next.folder = secondFolder;
    next.firstPage = 11;
    next.pages = 4;
    next.pagesPerMinute = 240;
    next.targetBytes = 80 * 1024;
    ASSERT_TRUE(CScanFolderWriter(next).Run());

    // Both tasks end; the result page keeps the next scan's count.
    EXPECT_EQ(std::vector<std::wstring>{L"成功上传2份答题卡"}, ResultsShownUntil(window, 2, 90000));
    const std::vector<CUploadRoad::FinishedTask> finished = upload.GetUploadRoad().FinishedTasks();
    ASSERT_EQ(finishedBefore + 2, finished.size());
    // On a busy machine the stall may be over before the next scan ends: which task ends first is
    // the timing's, what each counts is not.
    std::map<bool, int> uploadedByRetired;
    for (size_t i = finishedBefore; i < finished.size(); ++i)
        uploadedByRetired[finished[i].retired] = finished[i].uploaded;
    EXPECT_EQ((std::map<bool, int>{{false, 4}, {true, 10}}), uploadedByRetired);

    // What the server took whole, and into which task: each page once.
    record = simulator.Record();
    std::map<std::string, int> uploads;
    std::map<std::string, std::wstring> planOfPage;
    for (const std::wstring& plan : {firstPlan, secondPlan}) {
        for (const std::string& task : TasksOfPlan(record, plan)) {
            int stops = 0;
            for (const std::set<std::string>& zip : ZipsOfTask(record, task, &stops))
                for (const std::string& name : zip) {
                    ++uploads[name];
                    planOfPage[name] = plan;
                }
            EXPECT_EQ(3, stops);
        }
        EXPECT_EQ(1u, TasksOfPlan(record, plan).size());
    }
    EXPECT_EQ(14u, uploads.size());
    int twice = 0;
    for (const auto& page : uploads)
        twice += page.second > 1 ? 1 : 0;
    EXPECT_EQ(0, twice);
    EXPECT_EQ(firstPlan, planOfPage["scan_0009.jpg"]);
    EXPECT_EQ(secondPlan, planOfPage["scan_0011.jpg"]);
    EXPECT_EQ(0u, upload.GetFailedItemCount());
    printf("cancelled scan: 10 pages written, %d up in its task; next scan: 4 written; twice %d; failed items %d\n",
           static_cast<int>(std::count_if(planOfPage.begin(), planOfPage.end(),
                                          [&](const std::pair<const std::string, std::wstring>& p) {
                                              return p.second == firstPlan;
                                          })),
           twice, static_cast<int>(upload.GetFailedItemCount()));
}

namespace {

// "扫描答题卡", the first exam of the list, the folder and "下一步", without waiting for the plan;
// false when the exam list did not come.
bool ChooseExamAndFolder(COperationDlg* window, const std::wstring& folder)
{
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    if (!PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000))
        return false;
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(folder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    return PumpUntil([&] { return FileExists(folder); }, 30000);
}

Json::Value PlanFault(const char* fault, double stallSeconds = 0, bool untilChanged = false)
{
    Json::Value knobs;
    knobs["homework"]["fault"] = fault;
    knobs["homework"]["only_call"] = "createSheetPlan";
    if (stallSeconds > 0)
        knobs["homework"]["stall_seconds"] = stallSeconds;
    if (untilChanged)
        knobs["homework"]["stall_until_changed"] = true;
    knobs["homework"]["times"] = 1;
    return knobs;
}

void AnswerThePlan(SimulatorControl& simulator)
{
    Json::Value answer;
    answer["homework"]["fault"] = Json::nullValue;
    simulator.SetKnobs(answer);
}

}  // namespace

// "下一步" asks for the plan and watches the folder at once: pages written before the plan's
// answer wait for it and then go up into it, once each, with nothing shown failed. A plan that is
// refused or not answered in time is told with the plan-error box and the scanning page's "重试";
// an answer to an earlier request never becomes the plan of a later one.
TEST(OperationScenario, PagesWrittenBeforeThePlanWaitForItAndGoUpIntoIt)
{
    SimulatorControl simulator(kPortsVariable);
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUploadController& upload = CUIImp::GetInstance()->GetUploadController();

    enum Bring { kComesByItself, kRetry, kLetItAnswer };
    const struct {
        const char* what;
        Json::Value fault;
        DWORD answerWaitMs;   // before the teacher is told
        bool told;
        bool askedTwice;      // "返回", computer marking and "下一步" again before the first answer
        Bring bring;
    } cases[] = {
        {"the answer 6 s late", PlanFault("stall", 6), 120000, false, false, kComesByItself},
        {"refused, then asked again with 重试", PlanFault("success_false"), 120000, true, false, kRetry},
        {"no answer within the wait, then a late one", PlanFault("stall", 120, true), 3000u * TimeScale(), true, false,
         kLetItAnswer},
        {"asked again before the first answer", PlanFault("stall", 120, true), 600000, false, true, kLetItAnswer},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simulator.Reset();
        upload.SetPlanAnswerWait(c.answerWaitMs);
        simulator.SetKnobs(c.fault);
        Watch watch(window);
        const std::wstring folder = MakeTempFolder(L"operation_early_pages" + std::to_wstring(++run)) + L"Ombi阅卷扫描目录";
        ASSERT_TRUE(ChooseExamAndFolder(window, folder));
        if (c.askedTwice) {
            // "返回", computer marking's exam and "下一步": the first answer is held until after it.
            soui::SProbe::FireEvent(window, L"btn_scanner_monitor_cancel", soui::EVT_CMD);
            soui::SProbe::FireEvent(window, L"imgbtn_check_computer", soui::EVT_CMD);
            watch.Until([] { return false; }, 1500);
            soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
            soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
            // Both answers are in before the pages are written.
            AnswerThePlan(simulator);
            ASSERT_TRUE(watch.Until([&] { return CreatedPlans(simulator.Record()).size() == 2; }, 30000));
            watch.Until([] { return false; }, 1000);
        }
        ASSERT_TRUE(WritePages(watch, folder, 1, 4));
        ASSERT_TRUE(watch.Until([&] { return Text(window, L"text_sacnner_recv_count") == L"4"; }, 30000));
        if (c.told) {
            ASSERT_TRUE(watch.Until([&] { return Visible(window, L"wnd_create_mission_error"); }, 30000));
            EXPECT_TRUE(Visible(window, L"window_connecting_error"));
            EXPECT_EQ(L"网络连接失败，请重试！", Text(window, L"text_failed_tip"));
            Screenshot(window, L"8_plan_error_" + std::to_wstring(run));
            soui::SProbe::FireEvent(window, L"btn_ok_create_mission", soui::EVT_CMD);
            EXPECT_FALSE(Visible(window, L"wnd_create_mission_error"));
        }
        if (c.bring == kRetry)
            soui::SProbe::FireEvent(window, L"btn_connecting_retry", soui::EVT_CMD);
        else if (c.bring == kLetItAnswer)
            AnswerThePlan(simulator);

        const bool ended = watch.Until(
            [&] {
                return Page(window, L"tab_main") == COperationDlg::kPageResult &&
                       Text(window, L"text_upload_finished") == L"成功上传2份答题卡";
            },
            90000);
        EXPECT_TRUE(ended) << "no result page";
        const Json::Value record = simulator.Record();
        const Delivery delivery = DeliveryOf(record, PageNames(1, 4));
        Report(std::string("pages before the plan, ") + c.what, delivery, watch.MaxFailed());
        if (!ended)
            break;
        const std::multimap<int, std::wstring> plans = CreatedPlans(record);
        ASSERT_EQ(c.askedTwice ? 2u : 1u, plans.size());
        // The plan of the request made last: computer marking's when asked twice.
        const std::wstring plan = plans.rbegin()->second;
        EXPECT_EQ(plan, upload.GetPlanId());
        EXPECT_EQ(4, delivery.received);
        EXPECT_EQ(0, delivery.twice);
        for (const auto& page : delivery.plansOfPage)
            EXPECT_EQ(std::set<std::wstring>{plan}, page.second) << page.first;
        EXPECT_EQ(0, watch.MaxFailed());
        EXPECT_EQ(c.told, watch.PlanErrorSeen());
    }
    upload.SetPlanAnswerWait(30000);
    // Back to manual marking for the scenarios after this one.
    soui::SProbe::FireEvent(window, L"imgbtn_check_manual", soui::EVT_CMD);
    Pump(1000);
}

// "取消" on the scanning page, and the scanner goes on writing into the watched folder: those pages,
// and those written after "扫描答题卡" but before the next "下一步", belong to no exam the teacher
// chose and are not taken; the pages after "下一步" go into the new exam's plan.
TEST(OperationScenario, PagesWrittenBetweenACancelAndTheNextPlanAreNotTaken)
{
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUploadController& upload = CUIImp::GetInstance()->GetUploadController();
    Watch watch(window);
    const std::wstring folder = StartScanning(window, L"operation_after_cancel");
    ASSERT_FALSE(folder.empty()) << "no plan or no scan folder";
    const std::wstring firstPlan = upload.GetPlanId();
    ASSERT_TRUE(WritePages(watch, folder, 1, 4));
    ASSERT_TRUE(watch.Until([&] { return Text(window, L"text_upload_finished_count") == L"4"; }, 30000));

    soui::SProbe::FireEvent(window, L"btn_connecting_cancel_task", soui::EVT_CMD);
    EXPECT_EQ(COperationDlg::kPageHome, Page(window, L"tab_main"));
    ASSERT_TRUE(WritePages(watch, folder, 5, 6));
    watch.Until([] { return false; }, 1000);
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    ASSERT_TRUE(watch.Until([&] { return !Text(window, L"edit_task_name").empty(); }, 30000));
    ASSERT_TRUE(WritePages(watch, folder, 7, 8));
    watch.Until([] { return false; }, 1000);

    // "下一步" for the same folder: the next exam's plan.
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(folder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    ASSERT_TRUE(watch.Until([&] { return !upload.GetPlanId().empty() && upload.GetPlanId() != firstPlan; }, 30000));
    const std::wstring secondPlan = upload.GetPlanId();
    watch.Until([] { return false; }, 1000);
    ASSERT_TRUE(WritePages(watch, folder, 9, 12));

    Json::Value record;
    EXPECT_TRUE(watch.Until(
        [&] {
            record = simulator.Record();
            const std::vector<std::string> tasks = TasksOfPlan(record, secondPlan);
            int stops = 0;
            return !tasks.empty() && ZipsOfTask(record, tasks.back(), &stops).size() == 2 && stops >= 3;
        },
        90000))
        << "the next scan's task did not end";
    watch.Until([&] { return upload.GetUploadRoad().IsIdle(); }, 30000);
    record = simulator.Record();
    const Delivery delivery = DeliveryOf(record, PageNames(1, 12));
    Report("pages after a cancel (5-8 written between the cancel and the next plan)", delivery, watch.MaxFailed());
    printf("plan of the first exam %s, of the next %s\n", Utf8(firstPlan).c_str(), Utf8(secondPlan).c_str());
    EXPECT_EQ(8, delivery.received);
    EXPECT_EQ(0, delivery.twice);
    for (int page = 1; page <= 12; ++page) {
        const std::string name = ScanPageName(page);
        const auto found = delivery.plansOfPage.find(name);
        const std::wstring expected = page <= 4 ? firstPlan : page <= 8 ? std::wstring() : secondPlan;
        if (expected.empty())
            EXPECT_TRUE(found == delivery.plansOfPage.end()) << name << " was taken";
        else if (found == delivery.plansOfPage.end())
            ADD_FAILURE() << name << " was not received";
        else
            EXPECT_EQ(std::set<std::wstring>{expected}, found->second) << name;
    }
    EXPECT_EQ(0, watch.MaxFailed());
}

// Closing while pages have not gone up: the teacher is asked first, with their number; "取消"
// keeps the window and the upload going. Once they are up, closing asks nothing.
TEST(OperationScenario, ClosingWithPagesNotYetUpAsksFirstWithTheirNumber)
{
    SimulatorControl simulator(kPortsVariable);
    COperationDlg* window = SignIn(simulator);
    ASSERT_NE(nullptr, window) << "no operation window";
    CUIImp* controller = CUIImp::GetInstance();
    CUploadController& upload = controller->GetUploadController();

    Json::Value refuse;
    refuse["sheet"]["refuse"] = true;
    Json::Value late;
    // Not stretched: the answer must come within the channels' 10 s receive.
    late["sheet"]["reply_delay"] = 6;
    late["sheet"]["times"] = 2;
    const struct {
        const char* what;
        Json::Value fault;
        bool failed;  // the pages fail and wait for "重试"; otherwise they are on their way
    } cases[] = {{"pages failed", refuse, true}, {"pages on their way", late, false}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simulator.Reset();
        Watch watch(window);
        const std::wstring folder = StartScanning(window, L"operation_close" + std::to_wstring(++run));
        ASSERT_FALSE(folder.empty()) << "no plan or no scan folder";
        const std::wstring plan = upload.GetPlanId();
        simulator.SetKnobs(c.fault);
        // Open connections go on; the outage closes them.
        if (c.failed)
            simulator.Control("POST", "/sheet/drop");
        ASSERT_TRUE(WritePages(watch, folder, 1, 4));
        ASSERT_TRUE(watch.Until(
            [&] {
                return Text(window, L"text_sacnner_recv_count") == L"4" &&
                       (!c.failed || Text(window, L"text_upload_failed_count") == L"4");
            },
            90000));

        // The teacher closes the window and answers "取消".
        const int left = static_cast<int>(upload.GetUnsentImagePaths().size());
        ASSERT_GT(left, 0);
        const std::wstring asked =
            L"MessageBox|还有" + std::to_wstring(left) + L"张图片没有上传，确认要退出吗？|提示|" + std::to_wstring(MB_OKCANCEL);
        ScriptedDialogs& dialogs = TestDialogs();
        dialogs.Reset();
        dialogs.messageBoxResult = IDCANCEL;
        ASSERT_EQ(E_FAIL, controller->CanCloseOperationWindow()) << "closing would end the program";
        window->SendMessage(WM_CLOSE);
        EXPECT_TRUE(window->IsWindow());
        EXPECT_EQ((std::vector<std::wstring>{asked, asked}), dialogs.CallsNamed(L"MessageBox"));
        dialogs.Reset();

        if (c.failed) {
            Json::Value accept;
            accept["sheet"]["refuse"] = Json::nullValue;
            simulator.SetKnobs(accept);
            soui::SProbe::FireEvent(window, L"btn_connecting_retry", soui::EVT_CMD);
        }
        ASSERT_TRUE(watch.Until(
            [&] {
                return Page(window, L"tab_main") == COperationDlg::kPageResult &&
                       Text(window, L"text_upload_finished") == L"成功上传2份答题卡";
            },
            90000))
            << "no result page";
        watch.Until([&] { return upload.GetUploadRoad().IsIdle(); }, 30000);
        EXPECT_EQ(0, controller->CanCloseOperationWindow());
        EXPECT_TRUE(dialogs.CallsNamed(L"MessageBox").empty());

        const Json::Value record = simulator.Record();
        const Delivery delivery = DeliveryOf(record, PageNames(1, 4));
        EXPECT_EQ(4, delivery.received);
        EXPECT_EQ(0, delivery.twice);
        for (const auto& page : delivery.plansOfPage)
            EXPECT_EQ(std::set<std::wstring>{plan}, page.second) << page.first;
        EXPECT_EQ(c.failed ? 4 : 0, watch.MaxFailed());
        Report(std::string("closing with ") + c.what + " (asked about " + std::to_string(left) + ")", delivery,
               watch.MaxFailed());
    }
}
