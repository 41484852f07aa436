// One run of the marking client's upload road in a process of its own, for the scenarios that
// need a run before theirs: four pages are scanned into the scan folder under ROOT, with the
// backups going to BACKUP, and go up; once the task has ended and its backup was tried, the plan id
// is written to PLAN_FILE and the process ends.
// usage: pipeline_run_child ROOT BACKUP PLAN_FILE (ROOT without its closing "\")
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

#include <shellapi.h>

#include "ScanFolderWriter.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UploadRoad.h"

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 4)
        return 2;
    UploadRoad& road = UploadRoad::Start("PIPELINE_SIM_PORTS");
    road.BeginScanIn(std::wstring(argv[1]) + L"\\", argv[2]);

    ScanJob job;
    job.folder = road.ScanFolder() + L"\\";
    job.pages = 4;
    job.pagesPerMinute = 240;
    job.targetBytes = 60 * 1024;
    std::atomic<bool> done{false};
    bool scanned = false;
    std::thread writer([&] {
        CScanFolderWriter scanner(job);
        scanned = scanner.Run();
        done = true;
    });
    road.PumpUntil([&] { return done.load(); }, 120000, 50);
    writer.join();
    if (!scanned)
        return 3;
    const bool ended = road.PumpUntil(
        [&] {
            const Json::Value task = road.Task(road.Simulator().Record());
            return !task.isNull() && task["stops"].asInt() >= 3;
        },
        120000, 500);
    if (!ended || !road.FinishScan())
        return 4;
    WriteFileBytes(argv[3], Utf8(road.PlanId()));
    // As the program ends: the worker threads are not waited for.
    ExitProcess(0);
}
