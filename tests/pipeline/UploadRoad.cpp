/*
 * Builds the upload pipeline for the tests once per process: a UI message loop, a debugset.ini
 * that points uploads at the simulator's sheet port, the client object and the program's upload
 * controller, with the folder monitor's host calls routed through RoadMonitorHost. Start must come
 * first; then each scan runs BeginScan or NextScan, which give the controller a fresh plan id and
 * start the monitor on the scan folder, and then FinishScan, which pumps the UI loop until the
 * road is idle and the work queued by task ends has run. The query methods read the simulator's
 * JSON record (sheet.starts, sheet.tasks, sheet.zips) or walk the backup and scan folders on disk.
 */
#include "UploadRoad.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>

#include "IDLImpl/OmbiClientImpl/UploadPause.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "LoopPump.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// Set by the constructor before CappedPause is installed, then read by every capped pause.
DWORD g_pauseCapMs = 20;

// For example, a retry pause of 5000 ms with a cap of 20 sleeps 20 ms, while a larger cap leaves
// the pause as requested.
void CappedPause(DWORD milliseconds) { Sleep(std::min(milliseconds, g_pauseCapMs)); }

// The controller as the folder monitor's host, with the backups going to the road's folder
// (the operation window that knows the real one is not part of the road).
class RoadMonitorHost : public IScanMonitorHost {
public:
    // The host keeps a pointer to the road's backup folder string, not a copy, so GetBackupFolder
    // returns the current value, including after SetBackupFolder.
    RoadMonitorHost(CUploadController* controller, const std::wstring* backupFolder)
        : m_controller(controller), m_backupFolder(backupFolder)
    {
    }
    ScanCounts GetScanCounts() override { return m_controller->GetScanCounts(); }
    HRESULT CollectPendingImagePaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& pending) override
    {
        return m_controller->CollectPendingImagePaths(paths, pending);
    }
    std::set<std::wstring> GetUnsentImagePaths() override { return m_controller->GetUnsentImagePaths(); }
    bool UploadUnpairedImage() override { return m_controller->UploadUnpairedImage(); }
    HRESULT ShowMalformedFileTip() override { return m_controller->ShowMalformedFileTip(); }
    HRESULT ShowUploadFailedPanel() override
    {
        // The count uses Interlocked operations so that FailurePanelRequests can read it from a
        // thread other than the caller's.
        InterlockedIncrement(&m_failurePanels);
        return m_controller->ShowUploadFailedPanel();
    }
    int FailurePanelRequests() const
    {
        // A compare-exchange of 0 with 0 only writes when the value is already 0, so it reads the
        // counter atomically without changing it.
        return static_cast<int>(InterlockedCompareExchange(const_cast<LONG*>(&m_failurePanels), 0, 0));
    }
    HRESULT SendUploadEnd() override { return m_controller->SendUploadEnd(); }
    HRESULT HideConfirmUploadEndWindow() override { return m_controller->HideConfirmUploadEndWindow(); }
    std::wstring GetBackupFolder() override { return *m_backupFolder; }
    void OnBackupFailed(const std::wstring& backupFolder) override { m_controller->OnBackupFailed(backupFolder); }
    void OnPagesLeftFromBefore(const std::vector<std::wstring>& pages) override
    {
        m_controller->OnPagesLeftFromBefore(pages);
    }

private:
    CUploadController* m_controller;
    const std::wstring* m_backupFolder;
    volatile LONG m_failurePanels = 0;
};

// Set once by the constructor; while it is still null, UploadRoad::FailurePanelRequests returns 0.
RoadMonitorHost* g_host = nullptr;

// Recurses into subfolders but stores bare file names, so files with the same name in two folders
// count once; a missing folder adds nothing.
void CollectFiles(const std::wstring& folder, std::set<std::wstring>& files)
{
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        // Skipping the self and parent entries keeps the recursion from revisiting this folder or
        // climbing above it.
        if (!wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L".."))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(folder + L"\\" + entry.cFileName, files);
        else
            files.insert(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

}  // namespace

// The function-local static is built on the first call only; later calls ignore their arguments
// and return the same road, which is never deleted.
UploadRoad& UploadRoad::Start(const char* portsVariable, int scannerWaitMs, DWORD pauseCapMs)
{
    static UploadRoad* road = new UploadRoad(portsVariable, scannerWaitMs, pauseCapMs);
    return *road;
}

UploadRoad::UploadRoad(const char* portsVariable, int scannerWaitMs, DWORD pauseCapMs) : m_simulator(portsVariable)
{
    // Both live to the end of the process, as in the program.
    new base::AtExitManager();
    new base::MessageLoopForUI();

    // Stretched where the tree runs emulated: on a busy machine the scanner stand-in's writer
    // thread can then be held up for seconds between two pages, and an unstretched wait would
    // end the task in the middle of the scan.
    const int waitMs = scannerWaitMs * TimeScale();
    WriteFileBytes(ProgramFolder() + L"debugset.ini",
                   "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(m_simulator.Port("sheet")) +
                       "\r\nscanner_wait_time=" + std::to_string(waitMs) + "\r\n");
    // Stored before the pause function is installed, so the first capped pause already uses this
    // cap.
    g_pauseCapMs = pauseCapMs;
    SetUploadPauseFunction(&CappedPause);

    CComObject<CThinOmbiClientImpl>* client = nullptr;
    // Without a client nothing in the road can run, so failure aborts the whole test process.
    if (FAILED(CComObject<CThinOmbiClientImpl>::CreateInstance(&client)) || !client) {
        ADD_FAILURE() << "no client object";
        abort();
    }
    // The new CComObject starts with no references; this AddRef is the one m_client holds for the
    // life of the process.
    client->AddRef();
    m_client = client;
    const std::wstring dataFolder = MakeTempFolder(L"pipeline_data");
    m_client->SetDataPath(Ansi(dataFolder).c_str());
    m_client->InitDataUpload();

    m_program = CUIImp::GetInstance();
    m_controller = &m_program->GetUploadController();
    // A failed start aborts the process, like a failed client creation.
    if (FAILED(m_program->InitUploadForTest(m_client, "0123456789ABCDEF", "ticket-pipeline"))) {
        ADD_FAILURE() << "the controller did not start";
        abort();
    }
    // The static host outlives every scan, and g_host gives FailurePanelRequests access to its
    // counter.
    static RoadMonitorHost host(m_controller, &m_backupFolder);
    g_host = &host;
    CScannerMonitorController::GetInstance()->SetHost(&host);
}

void UploadRoad::BeginScan()
{
    // Numbered with the scan that is about to start, e.g. the third scan uses pipeline_scan3; root
    // is used as a prefix with no separator added.
    const std::wstring root = MakeTempFolder(L"pipeline_scan" + std::to_wstring(m_scans + 1));
    CreateDirectoryW((root + L"backup").c_str(), nullptr);
    BeginScanIn(root, root + L"backup");
}

void UploadRoad::BeginScanIn(const std::wstring& root, const std::wstring& backupFolder)
{
    // Counted here, so the number BeginScan put in the folder name (m_scans + 1) matches this
    // scan.
    ++m_scans;
    m_scanFolder = root + L"Ombi阅卷扫描目录";
    m_backupFolder = backupFolder;
    // The tick count alone could repeat between two quick scans; the scan number keeps ids
    // distinct, e.g. plan123456x2.
    m_planId = L"plan" + std::to_wstring(GetTickCount()) + L"x" + std::to_wstring(m_scans);

    // No operation window in the road: the scan state is reset all the same, then the exam's plan.
    m_controller->StartScan();
    m_controller->SetPlan(m_planId, L"http://127.0.0.1/plan/" + m_planId);
    m_controller->StartMonitorFolder(m_scanFolder.c_str());
    CScannerMonitorController* monitor = CScannerMonitorController::GetInstance();
    // Waits up to 10 s for the monitor to report this folder and for the folder to exist; a
    // time-out is ignored and the scan goes on.
    PumpUntil([&] { return monitor->GetFolder() == m_scanFolder && FileExists(m_scanFolder); },
              10000, 50);
    // Let the watch take up the folder.
    Pump(300);
}

// Keeps the scan and backup folders and only changes the plan, then pumps a fixed second instead
// of waiting for the monitor.
void UploadRoad::NextScan()
{
    ++m_scans;
    m_planId = L"plan" + std::to_wstring(GetTickCount()) + L"x" + std::to_wstring(m_scans);
    m_controller->StartScan();
    m_controller->SetPlan(m_planId, L"http://127.0.0.1/plan/" + m_planId);
    m_controller->StartMonitorFolder(m_scanFolder.c_str());
    Pump(1000);
}

namespace {

// Run as a posted task; the exchange lets the pumping thread see the mark without a data race.
void MarkDone(LONG* done) { InterlockedExchange(done, 1); }

}  // namespace

// Three stages each get the full timeoutMs, so the worst case is about three times the time-out;
// the first stage that times out returns false.
bool UploadRoad::FinishScan(DWORD timeoutMs)
{
    CUploadRoad& road = m_controller->GetUploadRoad();
    if (!PumpUntil([&] { return road.IsIdle(); }, timeoutMs, 50))
        return false;
    // A task's end reaches the UI thread as a task of its own, which posts the backup to
    // ScannerThread: a mark behind each, in that order.
    static LONG uiDone, scannerDone;
    // Both marks persist across calls and must be cleared before the new tasks are posted.
    InterlockedExchange(&uiDone, 0);
    InterlockedExchange(&scannerDone, 0);
    m_program->PostUITask(base::NewRunnableFunction(&MarkDone, &uiDone));
    if (!PumpUntil([&] { return InterlockedCompareExchange(&uiDone, 0, 0) != 0; }, timeoutMs, 20))
        return false;
    m_program->PostWorkerTask(CUIImp::kScannerThread, base::NewRunnableFunction(&MarkDone, &scannerDone));
    return PumpUntil([&] { return InterlockedCompareExchange(&scannerDone, 0, 0) != 0; }, timeoutMs, 20);
}

// The simulator reset lifts any faults. Failed items are retried on each 500 ms check for up to 60
// s, then the scan's remaining uploads are reset and FinishScan drains the queued work; neither
// result is checked.
void UploadRoad::AbandonScan()
{
    m_simulator.Reset();
    CUploadRoad& road = m_controller->GetUploadRoad();
    PumpUntil(
        [&] {
            // Retrying on every check means items that fail again are retried again until the road
            // goes idle.
            if (m_controller->GetFailedItemCount() > 0)
                m_controller->PostRetryFailedUploads();
            return road.IsIdle();
        },
        60000, 500);
    m_controller->ResetUpload(UploadReset::kScan);
    FinishScan();
}

void UploadRoad::Pump(DWORD milliseconds) { PumpLoop(milliseconds); }

bool UploadRoad::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD checkMs)
{
    return PumpLoopUntil(done, timeoutMs, checkMs);
}

// The first task of the current plan in start order, or a null value when the plan has none.
Json::Value UploadRoad::Task(const Json::Value& record) const
{
    const std::vector<Json::Value> tasks = Tasks(record);
    return tasks.empty() ? Json::Value() : tasks.front();
}

std::vector<Json::Value> UploadRoad::Tasks(const Json::Value& record) const { return TasksOfPlan(record, m_planId); }

// Walks sheet.starts in order and skips any start whose id has no task or belongs to another plan;
// a task started twice appears twice. The copy adds task_id because sheet.tasks is keyed by it.
std::vector<Json::Value> UploadRoad::TasksOfPlan(const Json::Value& record, const std::wstring& plan)
{
    std::vector<Json::Value> found;
    const std::string planId = Utf8(plan);
    for (const Json::Value& start : record["sheet"]["starts"]) {
        const std::string id = start["task_id"].asString();
        const Json::Value& task = record["sheet"]["tasks"][id];
        if (task.isNull() || task["plan_id"].asString() != planId)
            continue;
        Json::Value copy = task;
        copy["task_id"] = id;
        found.push_back(copy);
    }
    return found;
}

// Only complete zips for a known, open task with an entries array count, e.g. a page in two
// accepted zips counts 2; pages from every plan share one map by name.
std::map<std::string, int> UploadRoad::PageUploads(const Json::Value& record)
{
    std::map<std::string, int> uploads;
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (!zip["complete"].asBool() || zip["closed_task"].asBool() || !zip["known_task"].asBool() ||
            !zip["entries"].isArray())
            continue;
        for (const Json::Value& entry : zip["entries"])
            ++uploads[entry["name"].asString()];
    }
    return uploads;
}

// Counts complete zips for a closed or unknown task; an incomplete zip is counted neither here nor
// in PageUploads.
int UploadRoad::RefusedZips(const Json::Value& record)
{
    int refused = 0;
    for (const Json::Value& zip : record["sheet"]["zips"])
        if (zip["complete"].asBool() && (zip["closed_task"].asBool() || !zip["known_task"].asBool()))
            ++refused;
    return refused;
}

std::vector<std::set<std::string>> UploadRoad::ZipContents(const Json::Value& record) const
{
    return ZipContentsOf(record, Task(record));
}

// Matches zips by task_id and, unlike PageUploads, does not check known_task; names repeated
// inside one zip collapse in its set.
std::vector<std::set<std::string>> UploadRoad::ZipContentsOf(const Json::Value& record, const Json::Value& task)
{
    std::vector<std::set<std::string>> contents;
    if (task.isNull())
        return contents;
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (zip["task_id"].asString() != task["task_id"].asString() || !zip["complete"].asBool() ||
            zip["closed_task"].asBool() || !zip["entries"].isArray())
            continue;
        std::set<std::string> names;
        for (const Json::Value& entry : zip["entries"])
            names.insert(entry["name"].asString());
        contents.push_back(names);
    }
    return contents;
}

// Names only, so the same name in two subfolders appears once.
std::set<std::wstring> UploadRoad::BackedUpFiles() const
{
    std::set<std::wstring> files;
    CollectFiles(m_backupFolder, files);
    return files;
}

// Uses a stack of relative folders instead of recursion; subfolders are pushed with a trailing
// backslash, so a file in sub is keyed as sub\a.jpg and searched as backup\sub\*.
std::map<std::wstring, std::string> UploadRoad::BackedUpContents() const
{
    std::map<std::wstring, std::string> contents;
    std::vector<std::wstring> folders{L""};
    while (!folders.empty()) {
        const std::wstring below = folders.back();
        folders.pop_back();
        WIN32_FIND_DATAW entry = {};
        HANDLE find = FindFirstFileW((m_backupFolder + L"\\" + below + L"*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (!wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L".."))
                continue;
            const std::wstring path = below + entry.cFileName;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                folders.push_back(path + L"\\");
            else
                contents[path] = ReadFileBytes(m_backupFolder + L"\\" + path);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    return contents;
}

int UploadRoad::FailurePanelRequests() const { return g_host ? g_host->FailurePanelRequests() : 0; }

// Sorted bare names taken from the set, with duplicate names across subfolders merged.
std::vector<std::wstring> UploadRoad::ScanFolderFiles() const
{
    std::set<std::wstring> files;
    CollectFiles(m_scanFolder, files);
    return std::vector<std::wstring>(files.begin(), files.end());
}
