// The upload controller over the real client library, pointed at the simulator's sheet
// server, in the calling process: what the scenario tests and the soak run drive. Scans come from
// the scanner stand-in; the folder monitor's backups go to a folder of the road's own.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "SimulatorControl.h"
#include "UIImp.h"

class UploadRoad {
public:
    // Starts everything once per process: the UI loop, debugset.ini (sheet server, wait time),
    // the client object and the controller. The monitor ends a task after scannerWaitMs (times
    // TimeScale()) without a new page. The pauses of the client library's retries last at most
    // pauseCapMs.
    static UploadRoad& Start(const char* portsVariable, int scannerWaitMs = 3000, DWORD pauseCapMs = 20);

    // The program's controller, whose exit cuts the road, and its upload controller.
    CUIImp* Program() const { return m_program; }
    CUploadController* Controller() const { return m_controller; }
    SimulatorControl& Simulator() { return m_simulator; }

    // A new scan: fresh scan and backup folders, a new plan id, the controller's scan state reset
    // and the folder monitor started on the scan folder.
    void BeginScan();
    // The same in the scan folder "Ombi阅卷扫描目录" under root (made when missing), with the
    // backups going to backupFolder as it is.
    void BeginScanIn(const std::wstring& root, const std::wstring& backupFolder);
    // The next scan into the same scan and backup folders, with a new plan.
    void NextScan();
    // Ends the scan's work before the next scan begins: no task left on its way, and what the
    // ends of its tasks queued (their backups on ScannerThread) done. The backups of a late task
    // would otherwise go to the next scan's backup folder.
    bool FinishScan(DWORD timeoutMs = 60000);
    // After a scan that did not finish: the server's faults are lifted, what failed is sent again
    // and the rest given up, so that the next scan starts with nothing of this one on its way.
    void AbandonScan();
    // Where the backups go from now on (a plain file, or a folder inside the scan folder, to make
    // them fail).
    void SetBackupFolder(const std::wstring& folder) { m_backupFolder = folder; }
    const std::wstring& ScanFolder() const { return m_scanFolder; }
    const std::wstring& BackupFolder() const { return m_backupFolder; }
    const std::wstring& PlanId() const { return m_planId; }

    // Runs the UI loop until done() or the time-out; done is checked every checkMs.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD checkMs = 200);
    static void Pump(DWORD milliseconds);

    // The task of this scan's plan in the simulator's record (null when none).
    Json::Value Task(const Json::Value& record) const;
    // Every task of this scan's plan, in the order they started (each with "task_id").
    std::vector<Json::Value> Tasks(const Json::Value& record) const;
    // The same for any plan.
    static std::vector<Json::Value> TasksOfPlan(const Json::Value& record, const std::wstring& planId);
    // Names of the images in this task's complete zips, one set per zip, in arrival order.
    std::vector<std::set<std::string>> ZipContents(const Json::Value& record) const;
    // The same for the given task.
    static std::vector<std::set<std::string>> ZipContentsOf(const Json::Value& record, const Json::Value& task);
    // How often each image arrived whole in a zip the server accepted, over every task of the
    // record (whatever the plan), and how many whole zips it refused for a closed task.
    static std::map<std::string, int> PageUploads(const Json::Value& record);
    static int RefusedZips(const Json::Value& record);
    // Every file under the backup folder, by name.
    std::set<std::wstring> BackedUpFiles() const;
    // Every file under the backup folder: its path below the backup folder and its bytes.
    std::map<std::wstring, std::string> BackedUpContents() const;
    // How often the folder monitor asked for the failure panel.
    int FailurePanelRequests() const;
    // Files left in the scan folder.
    std::vector<std::wstring> ScanFolderFiles() const;

private:
    UploadRoad(const char* portsVariable, int scannerWaitMs, DWORD pauseCapMs);

    SimulatorControl m_simulator;
    CUIImp* m_program = nullptr;
    CUploadController* m_controller = nullptr;
    IThinOmbiClient* m_client = nullptr;
    std::wstring m_scanFolder;
    std::wstring m_backupFolder;
    std::wstring m_planId;
    int m_scans = 0;
};
