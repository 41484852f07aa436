// The TWAIN road of a scan in one process: the controller bound to the real client library
// against the simulator, signed in with an exam chosen; the scan start posted to ScannerThread,
// the emulated scanner's pages fed in through the scan session's message entry, and the sheets
// uploaded to the simulator's sheet server.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <set>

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

}  // namespace

TEST(TwainScenario, SixScannedPagesReachTheSheetServerAsThreeSheets)
{
    SimulatorControl simulator(kPortsVariable);
    simulator.Reset();
    const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
    const std::string settings = "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" +
                                 std::to_string(simulator.Port("sheet")) + "\r\nscanner_wait_time=3000\r\n" +
                                 "paper_size=A4\r\n[ombi]\r\napi_base=" + ports["api_base"].asString() +
                                 "\r\nupdate_base=" + ports["update_base"].asString() + "\r\nfile_server=" +
                                 ports["files_base"].asString() + "\r\n";
    WriteFileBytes(ProgramFolder() + L"debugset.ini", settings);

    // The emulated scanner with six pages.
    const std::wstring pages = MakeTempFolder(L"twain_scenario_pages");
    for (int i = 1; i <= 2 * kSheets; ++i)
        WriteScannedPage(pages + L"page_0" + std::to_wstring(i) + L".bmp", 1240, 1754, 24, i);
    ScannerScript script;
    script.Set(L"source", L"manufacturer", L"Canon Electronics Inc.");
    script.Set(L"pages", L"folder", pages);
    script.Set(L"record", L"threads", L"1");

    new base::AtExitManager();
    new base::MessageLoopForUI();
    CUIImp* controller = CUIImp::GetInstance();
    CUploadController& upload = controller->GetUploadController();
    ASSERT_EQ(S_OK, controller->Init());
    CTwainScanSession& session = controller->GetTwainScanSession();

    ASSERT_EQ(S_OK, controller->Login("teacher", "ombi1880"));
    ASSERT_TRUE(PumpUntil([] { return OperationWindow() != nullptr; }, 30000)) << "no operation window";
    COperationDlg* window = OperationWindow();

    // An exam and a scan folder, as for the scanner's own software; the plan follows.
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000)) << "no exam list";
    const std::wstring scanFolder = MakeTempFolder(L"twain_scenario") + L"scans";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    ASSERT_TRUE(PumpUntil([&] { return !upload.GetPlanId().empty(); }, 30000)) << "no plan";
    const std::wstring planId = upload.GetPlanId();
    Pump(500);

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
