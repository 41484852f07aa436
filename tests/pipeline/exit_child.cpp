// A marking client's upload road in a process of its own, for the exit test: one sheet goes up,
// then the sheet server stops answering (refusing or stalling, as the first argument says) while
// three more sheets are written; the process then waits for its exit-request event like the program.
// usage: pipeline_exit_child refuse|stall EVENT_NAME LOG_FILE READY_FILE
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

#include <QuarneBase/ILogController.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <shellapi.h>

#include "ScanFolderWriter.h"
#include "TestFiles.h"
#include "UploadRoad.h"

namespace {

bool AddFileLog(const std::wstring& path)
{
    CComPtr<ILogController> controller;
    CComPtr<ILogAppender> appender;
    return SUCCEEDED(QuarneBase::GetLogController(&controller)) &&
           SUCCEEDED(QuarneBase::CreateObjectNative(CLSID_FileAppender, IID_ILogAppender,
                                                    reinterpret_cast<void**>(&appender))) &&
           SUCCEEDED(controller->AddAppender(CComBSTR(L"ulog"), appender,
                                             CComBSTR((L"path=\"" + path + L"\" ").c_str())));
}

void Write(UploadRoad& road, int firstPage, int pages)
{
    ScanJob job;
    job.folder = road.ScanFolder() + L"\\";
    job.firstPage = firstPage;
    job.pages = pages;
    job.pagesPerMinute = 240;
    job.targetBytes = 60 * 1024;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        CScanFolderWriter scanner(job);
        scanner.Run();
        done = true;
    });
    road.PumpUntil([&] { return done.load(); }, 60000, 50);
    writer.join();
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 5)
        return 2;
    const std::wstring mode = argv[1];
    if (!AddFileLog(argv[3]))
        return 3;
    // The client library's pauses as in the program.
    UploadRoad& road = UploadRoad::Start("PIPELINE_SIM_PORTS", 3000, 0x7fffffff);
    road.BeginScan();
    CUploadController* controller = road.Controller();
    HANDLE exitEvent = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!exitEvent)
        return 4;
    road.Program()->SetExitEvent(exitEvent);

    Write(road, 1, 2);
    if (!road.PumpUntil([&] { return controller->GetScanCounts().uploaded == 2; }, 30000))
        return 5;
    Json::Value knobs;
    if (mode == L"refuse") {
        knobs["sheet"]["refuse"] = true;
        road.Simulator().SetKnobs(knobs);
        // Open connections go on; the outage closes them.
        road.Simulator().Control("POST", "/sheet/drop");
    } else {
        knobs["sheet"]["reply_delay"] = 600;
        road.Simulator().SetKnobs(knobs);
    }
    Write(road, 3, 6);
    WriteFileBytes(argv[4], "ready");
    // The hidden window's timer sees the exit event and ends the process.
    road.PumpUntil([] { return false; }, 600000, 1000);
    return 6;
}
