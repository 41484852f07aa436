// Soak and latency run of the marking client's upload road: the scanner stand-in writes sheets
// into the watched folder at a set pace while the simulator's sheet server fails now and then;
// the controller and the real client library carry the sheets up, and the run presses "retry"
// whenever every sheet still pending has failed, as a teacher would.
//
// usage: pipeline_soak.exe [sheets] [pages per minute] [fault interval s]
// Prints sheets written, uploaded, failed (at least once), lost and uploaded twice, the memory at the
// start and at the end, and the time from each page's rename to the server's receipt of its zip.
// Every 30 s it prints the memory with the bytes the heaps hold in live blocks and the base
// library's live objects, which tell a leak from a heap that only keeps its high-water mark.
// With PIPELINE_SOAK_SCANNER naming ScannerSim.exe the pages are drawn in that process, so that
// the drawing stays out of this program's memory; such a run prints no latency.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <QuarneBase/QuarneBaseApi.h>

#include "IDLImpl/ThinOmbiClientImpl.h"
#include "ScanFolderWriter.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "TestText.h"
#include "UploadRoad.h"

namespace {

struct Memory {
    SIZE_T committed = 0;
    SIZE_T workingSet = 0;
};

Memory ProcessMemory()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    Memory memory;
    // Wine leaves PrivateUsage at 0; the commit charge is the same figure on Windows.
    memory.committed = counters.PagefileUsage;
    memory.workingSet = counters.WorkingSetSize;
    return memory;
}

std::string PageName(int page)
{
    char name[32];
    snprintf(name, sizeof(name), "scan_%04d.jpg", page);
    return name;
}

// Bytes in busy blocks over all heaps of the process: what the program holds, without the free
// space a heap keeps committed after a peak.
SIZE_T HeapBytesInUse()
{
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD index = 0; index < count && index < 64; ++index) {
        if (!HeapLock(heaps[index]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[index], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[index]);
    }
    return total;
}

void PrintMemorySample(double seconds, CUploadController* controller)
{
    const Memory memory = ProcessMemory();
    LONG live = 0;
    QuarneBase::GetLiveObjectCount(&live);
    const ScanCounts counts = controller->GetScanCounts();
    printf("  %6.0f s: committed %.1f MB, working set %.1f MB, heap blocks in use %.1f MB, live objects %ld,"
           " images %d, uploaded %d\n",
           seconds, memory.committed / 1048576.0, memory.workingSet / 1048576.0, HeapBytesInUse() / 1048576.0,
           static_cast<long>(live), counts.images, counts.uploaded);
    fflush(stdout);
}

// Runs ScannerSim.exe on the job and waits for it. Its pages' rename times are not known here, so
// such a run gives no latency figures.
bool RunExternalScanner(const std::string& program, const ScanJob& job, std::wstring& error)
{
    wchar_t line[1024];
    _snwprintf(line, 1023, L"\"%s\" --folder \"%s\" --pages %d --ppm %.3f", Wide(program).c_str(),
               job.folder.substr(0, job.folder.size() - 1).c_str(), job.pages, job.pagesPerMinute);
    line[1023] = 0;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        error = L"ScannerSim.exe does not start";
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (exitCode != 0)
        error = L"ScannerSim.exe failed";
    return exitCode == 0;
}

double Seconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency.QuadPart;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

// The simulator's clock against this program's: one start command on a connection of our own,
// whose record carries the simulator's time.
double SimulatorClockOffset(UploadRoad& road)
{
    CComObject<CThinOmbiClientImpl>* client = nullptr;
    CComObject<CThinOmbiClientImpl>::CreateInstance(&client);
    client->AddRef();
    client->SetDataPath(Ansi(std::wstring(L"C:\\windows\\temp\\")).c_str());
    client->InitDataUpload();
    int connected = -1;
    client->ConnectServer("CLOCK0000000000", "clock", &connected);
    const double before = Seconds();
    CComPtr<IDataStruct> started;
    client->StartUpload(CComBSTR(L"clockcheck"), &started);
    const double after = Seconds();
    client->UninitDataUpload();
    client->Release();
    const Json::Value record = road.Simulator().Record();
    for (const Json::Value& start : record["sheet"]["starts"])
        if (start["plan_id"].asString() == "clockcheck")
            return start["t"].asDouble() - (before + after) / 2;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int sheets = argc > 1 ? atoi(argv[1]) : 1000;
    const double pagesPerMinute = argc > 2 ? atof(argv[2]) : 200;
    const int faultIntervalSeconds = argc > 3 ? atoi(argv[3]) : 20;
    const int pages = sheets * 2;

    UploadRoad& road = UploadRoad::Start("UPLOAD_SIM_PORTS", 6000, 0x7fffffff);
    road.Simulator().Reset();
    road.BeginScan();
    CUploadController* controller = road.Controller();
    const double clockOffset = SimulatorClockOffset(road);
    road.Pump(1000);
    const Memory startMemory = ProcessMemory();

    std::mutex lock;
    std::map<std::string, double> renamed;  // page name -> simulator time of its rename
    ScanJob job;
    job.folder = road.ScanFolder() + L"\\";
    job.pages = pages;
    job.pagesPerMinute = pagesPerMinute;
    std::atomic<bool> written{false};
    bool writerOk = false;
    std::wstring writerError;
    const double runStart = Seconds();
    const char* externalScanner = getenv("PIPELINE_SOAK_SCANNER");
    const bool external = externalScanner && *externalScanner;
    std::thread writer([&] {
        if (external) {
            writerOk = RunExternalScanner(externalScanner, job, writerError);
            written = true;
            return;
        }
        CScanFolderWriter scanner(job);
        scanner.SetPageCallback([&](const ScannedPage& page) {
            std::lock_guard<std::mutex> hold(lock);
            renamed[Utf8(page.path.substr(page.path.rfind(L'\\') + 1))] = Seconds() + clockOffset;
        });
        writerOk = scanner.Run();
        writerError = scanner.Error();
        written = true;
    });

    // Faults: a connection cut mid-zip, a slow reply, or the server refusing for two seconds.
    std::mt19937 random(1880);
    int faults = 0;
    int retries = 0;
    int failedImages = 0;
    double nextFault = Seconds() + faultIntervalSeconds;
    double refuseUntil = 0;
    std::string lastPanelState;
    bool ended = false;
    double nextSample = Seconds();
    while (!ended) {
        road.Pump(250);
        const double now = Seconds();
        if (now >= nextSample) {
            PrintMemorySample(now - runStart, controller);
            nextSample = now + 30;
        }
        if (refuseUntil && now >= refuseUntil) {
            Json::Value knobs;
            knobs["sheet"]["refuse"] = Json::Value();
            road.Simulator().SetKnobs(knobs);
            refuseUntil = 0;
        }
        if (!written && now >= nextFault) {
            Json::Value knobs;
            switch (random() % 3) {
            case 0:
                knobs["sheet"]["close_after_bytes"] = static_cast<int>(20000 + random() % 400000);
                knobs["sheet"]["times"] = 1;
                break;
            case 1:
                knobs["sheet"]["reply_delay"] = 0.5 + (random() % 20) / 10.0;
                knobs["sheet"]["times"] = 1;
                break;
            default:
                knobs["sheet"]["refuse"] = true;
                refuseUntil = now + 2;
                break;
            }
            road.Simulator().SetKnobs(knobs);
            ++faults;
            nextFault = now + faultIntervalSeconds;
        }
        // The teacher presses "retry" when every sheet still pending has failed.
        const ScanCounts counts = controller->GetScanCounts();
        const int pending = counts.images - counts.uploaded;
        if (pending > 0 && counts.failed == pending && controller->GetFailedItemCount() > 0 && !refuseUntil) {
            failedImages += counts.failed;
            ++retries;
            controller->PostRetryFailedUploads();
            road.Pump(500);
        }
        // The record grows with every zip; it is read only once the pages are written, so that its
        // parsing stays out of the memory figures.
        if (written) {
            // A pause in the pages (a refusing server holds them back) may end a task early; the
            // pages after it go into a task of their own. The run ends when every task has its stops.
            const std::vector<Json::Value> tasks = road.Tasks(road.Simulator().Record());
            ended = !tasks.empty() && controller->GetUploadRoad().IsIdle();
            for (const Json::Value& task : tasks)
                ended = ended && task["stops"].asInt() >= 3;
        }
        if (written && now - runStart > pages * 60.0 / pagesPerMinute + 600)
            break;
    }
    writer.join();
    road.Pump(2000);
    const Memory endMemory = ProcessMemory();
    PrintMemorySample(Seconds() - runStart, controller);

    const Json::Value record = road.Simulator().Record();
    const std::vector<Json::Value> tasks = road.Tasks(record);
    std::set<std::string> taskIds;
    int stops = 0;
    for (const Json::Value& task : tasks) {
        taskIds.insert(task["task_id"].asString());
        stops += task["stops"].asInt();
    }
    std::map<std::string, double> received;  // page name -> first complete zip's receipt
    for (const Json::Value& zip : record["sheet"]["zips"]) {
        if (!taskIds.count(zip["task_id"].asString()) || !zip["complete"].asBool() || zip["closed_task"].asBool() ||
            !zip["entries"].isArray())
            continue;
        for (const Json::Value& entry : zip["entries"]) {
            const std::string name = entry["name"].asString();
            if (!received.count(name))
                received[name] = zip["t"].asDouble();
        }
    }
    std::vector<double> pageLatency;
    std::vector<double> sheetLatency;
    int uploaded = 0;
    for (int page = 1; page <= pages; ++page) {
        const auto got = received.find(PageName(page));
        if (got == received.end())
            continue;
        ++uploaded;
        const auto at = renamed.find(PageName(page));
        if (at != renamed.end())
            pageLatency.push_back(got->second - at->second);
        if (page % 2 == 0 && at != renamed.end())
            sheetLatency.push_back(got->second - at->second);
    }

    printf("pipeline soak: %d sheets (%d pages) at %.0f pages/min, %d server faults, writer %s%ls\n", sheets, pages,
           pagesPerMinute, faults, writerOk ? "ok" : "FAILED ", writerOk ? L"" : writerError.c_str());
    printf("  pages written %d, uploaded %d, failed at least once %d (retries pressed %d), lost %d\n",
           external ? (writerOk ? pages : 0) : static_cast<int>(renamed.size()), uploaded, failedImages, retries,
           pages - uploaded);
    int uploadedTwice = 0;
    for (const auto& page : UploadRoad::PageUploads(record))
        uploadedTwice += page.second > 1 ? 1 : 0;
    printf("  uploaded twice %d, zips refused for a closed or unknown task %d, upload tasks %d\n", uploadedTwice,
           UploadRoad::RefusedZips(record), static_cast<int>(tasks.size()));
    printf("  stops acknowledged %d, scan folder left with %d files, backup holds %d files\n", stops,
           static_cast<int>(road.ScanFolderFiles().size()), static_cast<int>(road.BackedUpFiles().size()));
    printf("  memory: committed %.1f MB -> %.1f MB, working set %.1f MB -> %.1f MB\n", startMemory.committed / 1048576.0,
           endMemory.committed / 1048576.0, startMemory.workingSet / 1048576.0, endMemory.workingSet / 1048576.0);
    if (external) {
        printf("  latency not measured: the pages were drawn by ScannerSim.exe\n");
        return pages - uploaded == 0 && uploadedTwice == 0 ? 0 : 1;
    }
    printf("  rename of a sheet's second page -> receipt of its zip: median %.2f s, 95th %.2f s, worst %.2f s (%d sheets)\n",
           Percentile(sheetLatency, 0.5), Percentile(sheetLatency, 0.95), Percentile(sheetLatency, 1.0),
           static_cast<int>(sheetLatency.size()));
    printf("  rename of any page -> receipt of its zip: median %.2f s, worst %.2f s\n", Percentile(pageLatency, 0.5),
           Percentile(pageLatency, 1.0));
    printf("  designed-in delay: items after the first success are posted 1.00 s after their second page arrives\n");
    return pages - uploaded == 0 && uploadedTwice == 0 ? 0 : 1;
}
