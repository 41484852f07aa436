// CUploadRoad: the road that a scan's images take to the sheet server. It owns the image list and
// the pairing of images into items, decides which upload thread takes an item, makes the attempts
// through the client library, counts what went up and what failed, keeps the failed items for a
// retry, and closes upload tasks.
//
// Every image belongs to exactly one upload task. A task is open while a scan adds images to it;
// the end of a scan closes it, and an image that arrives after that starts a new task of its own.
// The stop of a task, its acknowledgement, its backup and the clearing of state touch only that
// task's images. A task obtains its task id from the server once, whichever thread asks first.
//
// A task uploads into the marking plan asked for before its first page: the pages of a scan whose
// plan has not been answered yet wait for it, and nothing is attempted without a plan. After the
// teacher cancelled or started a new scan, no page is taken until the next plan is asked for.
//
// The road knows nothing of windows or threads: it answers the controller, which posts the work
// and shows the results. One lock guards all of its state; no call into the client library is
// made while holding it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <atl/atl.h>
#include <base/lock.h>
#include <OmbiClient/IThinOmbiClient.h>
#include <QuarneBase/IDataStruct.h>

#include "ScannerMonitor/ImageSaveObserver.h"
#include "ScannerMonitor/ScanMonitorHost.h"
#include "UploadRoad/UploadReset.h"
#include "UploadRoad/UploadedPages.h"

class CSession;
struct UploadTask;

class CUploadRoad {
public:
    typedef DWORD (*TickSource)();

    // Where an item goes: thread 0, 1 or 2 (UploadThread, UploadThread2, UploadThread3), the
    // client library's channel, and how long after now.
    struct Dispatch {
        CComPtr<IGeneralArray> item;
        int thread = 0;
        int channel = 0;
        int delayMs = 0;
    };

    // What the end of a task leaves for the controller.
    struct FinishedTask {
        int number = 0;
        std::wstring taskId;
        std::wstring accessUrl;
        int uploaded = 0;               // images
        std::vector<std::wstring> images;  // the task's uploaded images, for its backup
        // Pictures chosen by hand: they stay where the teacher keeps them.
        bool manual = false;
        // The teacher left or cancelled its scan before it ended: its count shows nowhere.
        bool retired = false;
    };

    CUploadRoad();
    ~CUploadRoad();

    // The client object is the controller's; the road only calls it. Each attempt connects with
    // the machine id and the ticket of the session as they stand.
    void SetClient(IThinOmbiClient* client, const CSession* session);
    // The marking plan that new tasks upload into, given as it is (asked for and answered at once).
    void SetPlan(const std::wstring& planId, const std::wstring& accessUrl);
    // A marking plan was asked for: the pages from now on belong to it and wait for its answer, and
    // pages are taken again. Returns the number the answer is given under.
    int BeginPlan();
    // The answer of the plan asked for under that number: the tasks waiting for it take it, and it
    // becomes the plan of new tasks unless a later one was asked for meanwhile. Returns the waiting
    // items, to be posted.
    std::vector<Dispatch> AdoptPlan(int generation, const std::wstring& planId, const std::wstring& accessUrl);
    // No plan will come for the pages waiting under that number: they are given up. Returns them.
    std::vector<std::wstring> GiveUpPlanWaiters(int generation);
    // No page is taken until the next plan is asked for (the teacher starts a new scan).
    void StopTakingPages();
    // Pages are taken again, for the plan of now (the scanner's own scan starts).
    void TakePages();
    std::wstring PlanId();
    std::wstring PlanAccessUrl();
    // GetTickCount by default.
    void SetTickSource(TickSource source);

    // The teacher starts a new scan. The open task takes no more images: a last page without a
    // partner goes up on its own (lone gets its item; without lone it starts the next task), what
    // is on its way finishes, and what failed stays offered for the retry. Its outcome shows
    // nowhere from now on, and it is ended on the server once its items are back. True when it can
    // be ended now.
    bool ResetScan(Dispatch* lone = nullptr);
    void SetUserCancelled(bool cancelled);
    bool UserCancelled();

    // A reset of the upload; what it gives up is named by scope, and nothing that is on its way is
    // lost. kNothing leaves every task as it is. kScan retires every scan task: it takes no more
    // images, its items finish and it is still ended on the server, but its outcome shows nowhere;
    // its failed items are given up (their pages are listed as not uploaded and never offered
    // again), as is one that fails later, and so are the pages waiting for a plan. The open task's
    // last page without a partner goes up on its own (lone gets its item; without lone it is given
    // up), and no page is taken until the next plan is asked for. kManual does the same to the
    // tasks of pictures chosen by hand. Each clears the manual flag and file list, the
    // user-cancelled flag and the batch task id. Returns the pages given up; stopReady: a task can
    // be ended now.
    std::vector<std::wstring> ResetUpload(UploadReset scope, bool* stopReady, Dispatch* lone = nullptr);
    // The teacher sends the failed items again: the failed counts start from zero, and a task of
    // which nothing went up asks the server for a fresh task id. Images stay where they are.
    void PrepareRetryAll();

    // A manual upload: the chosen files as one item of a task of their own, which ends as soon as
    // the item went up. The item is made by the caller. The task takes the marking plan of now;
    // false, and nothing is queued, when there is none.
    bool StartManualUpload(IGeneralArray* item, const std::vector<std::wstring>& paths);
    bool IsManual();
    std::vector<std::wstring> ManualFiles();

    // A record from the folder monitor. False when nothing was added (the scan was cancelled, it is
    // the end record, or no plan was asked for since the teacher cancelled or started a new scan).
    // count: images of the open task; dispatch->item set when the image completed a pair whose
    // plan is there (without one, the item waits for it).
    enum AddResult { kAdded, kCancelled, kEndRecord, kNotTaken };
    AddResult AddImage(const ImageSaveRecord& record, int* count, Dispatch* dispatch);
    // The open task's last image, alone at the end of the scan; false when there is none.
    bool TakeUnpairedImage(Dispatch* dispatch, std::wstring* path);

    // The open task's counters, for the folder monitor and the scanner page.
    ScanCounts Counts();
    // The counters of the scan that the scanning page counts (see ItemOutcome::onScanningPage);
    // false when there is none.
    bool ScanningPageCounts(ScanCounts* counts);
    // The paths of the set that no task holds and that were not uploaded before, in its order.
    void CollectUnknownPaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& unknown);
    // The pages that tasks hold and that have not gone up: waiting for a partner, on their way, or
    // failed and offered for the retry. Pages given up are not among them.
    std::set<std::wstring> UnsentPages();

    // Upload threads. The attempts of one item, each one attempt: connect, the task's id, the
    // zip. Stops before an attempt once the exit has begun.
    int UploadWithRetry(IGeneralArray* item, int channel);
    HRESULT UploadItem(IGeneralArray* item, int* errorCode, int channel);

    // UI thread: the outcome of an item. Fills the counters of the item's task; true when that
    // task was closed and waited only for this item to be stopped.
    bool OnItemResult(IGeneralArray* item, int errorCode, int* uploaded, int* failed, int* received);
    struct ItemOutcome {
        int uploaded = 0;
        int failed = 0;
        int received = 0;
        bool readyToStop = false;
        // The item belongs to a task of before a reset (or of a scan started over): its outcome
        // counts for that task only and shows nowhere.
        bool retired = false;
        bool manual = false;
        // The scanning page counts the item's task: the newest scan task that is not retired.
        bool onScanningPage = false;
    };
    ItemOutcome OnItemOutcome(IGeneralArray* item, int errorCode);
    // The failed items of every task, taken out for the retry; pendingInOpenTask: images of the
    // open task not uploaded.
    std::vector<CComPtr<IGeneralArray>> TakeFailedItems(int* pendingInOpenTask);
    size_t FailedItemCount();

    // The end of a scan: the open task takes no more images (one that is in no item yet moves to
    // the next task). False when it has none.
    bool CloseOpenTask();
    // 3 while a closed task waits for its stop, else 0 (or what SetUploadState set).
    int UploadState();
    void SetUploadState(int state);

    // UploadThread. The oldest closed task that still needs its stop and has no item on its way or
    // failed; false when none.
    // taskId empty: the task never obtained one (it has nothing on the server) and ends here.
    bool NextTaskToStop(int* number, std::wstring* taskId);
    // Collects the channels' acknowledgements that StopUpload reports on this thread.
    void BeginStopAcks();
    // True when the acknowledgement was collected (the caller then posts nothing of its own).
    bool OnStopAck(int code);
    // The worst acknowledgement, or false when none came.
    bool EndStopAcks(int number, int* code);
    // Records a stop outcome for a task that ended without one.
    void RecordStopResult(int number, int code);
    // The stop could not be sent: the task waits for the next try.
    void ReleaseStop(int number);
    // No task holds images: nothing is on its way and nothing waits for its end.
    bool IsIdle();

    // UI thread: the oldest stop outcome. With code 0 the task is finished and handed out;
    // otherwise it stays closed and its stop is tried again later. False when none is waiting.
    bool TakeStopResult(int* code, FinishedTask* finished);

    // The task id of the open task, else of the latest closed one.
    std::wstring CurrentTaskId();
    // Finished tasks of this run, oldest first, for tests and measurements.
    std::vector<FinishedTask> FinishedTasks();

    // Exit: no further attempt starts; calls already in the client library are the library's to
    // cut.
    void RequestExit();
    bool IsExiting() const;
    // Images that no task has uploaded, oldest first, with the pages given up by a reset.
    std::vector<std::wstring> PagesNotUploaded();

    // The batch path: the images of the open task from the cursor on, the batch's task id, and
    // the open task's uploaded count.
    std::vector<std::wstring> ImagesFrom(int cursor);
    void SetBatchTaskId(const std::wstring& taskId);
    std::wstring BatchTaskId();
    void AddUploaded(int images);
    // Empties the task id of the open task.
    void ClearOpenTaskId();

    UploadedPages& Uploaded() { return m_uploadedPages; }

private:
    std::shared_ptr<UploadTask> OpenTaskLocked();
    AddResult AddImageLocked(const ImageSaveRecord& record, int* count, Dispatch* dispatch);
    CComPtr<IGeneralArray> MakeItemLocked(const std::shared_ptr<UploadTask>& task, const std::vector<std::wstring>& paths);
    void ForgetItemsLocked(const std::shared_ptr<UploadTask>& task);
    std::shared_ptr<UploadTask> TaskOfLocked(IGeneralArray* item);
    std::shared_ptr<UploadTask> FindTaskLocked(int number);
    std::shared_ptr<UploadTask> ScanningPageTaskLocked();
    // A task without its plan keeps the item until the plan comes: the dispatch is emptied.
    void HoldWithoutPlanLocked(const std::shared_ptr<UploadTask>& task, Dispatch* dispatch);
    // Removes the tasks waiting for the plan of that number (any number: kAnyPlan); their pages.
    std::vector<std::wstring> DropPlanWaitersLocked(int generation);
    static const int kAnyPlan = -1;
    // The images of the tasks that have not gone up, the closed tasks' first.
    std::vector<std::wstring> TaskPagesNotUploadedLocked();
    // Obtains the task's id from the server once; threads of the same task wait for the first.
    HRESULT EnsureTaskId(const std::shared_ptr<UploadTask>& task, std::wstring* taskId, int* errorCode);
    DWORD Now();

    base::Lock m_lock;
    IThinOmbiClient* m_client = nullptr;
    const CSession* m_session = nullptr;
    std::wstring m_planId;
    std::wstring m_planAccessUrl;
    // The number of the plan asked for last; new tasks wait for its answer.
    int m_planGeneration = 0;
    // False from a cancel or a new scan's start until the next plan is asked for.
    bool m_takingPages = true;
    TickSource m_tickSource = nullptr;

    int m_nextTaskNumber = 1;
    // The open task (last) and the closed ones before it, oldest first.
    std::shared_ptr<UploadTask> m_open;
    std::deque<std::shared_ptr<UploadTask>> m_closed;
    // Which task each live item belongs to; the task holds a reference to each of its items, so
    // an address stays one item's for as long as it is listed here.
    std::map<IGeneralArray*, std::weak_ptr<UploadTask>> m_itemTasks;
    // Items of a task dropped while they were on their way: a late success still marks their
    // pages as uploaded, so that they are never sent twice.
    std::map<IGeneralArray*, std::pair<CComPtr<IGeneralArray>, std::vector<std::wstring>>> m_orphanItems;
    // Pages given up by a reset.
    std::vector<std::wstring> m_givenUp;
    std::vector<std::wstring> m_manualFiles;
    bool m_manual = false;
    std::wstring m_batchTaskId;
    int m_uploadState = 0;
    bool m_userCancelled = false;

    // Stop acknowledgements collected on UploadThread.
    DWORD m_ackThread = 0;
    int m_ackCount = 0;
    int m_ackCode = 0;
    // Stop outcomes waiting for the UI thread: task number and code.
    std::deque<std::pair<int, int>> m_stopResults;

    std::vector<FinishedTask> m_finished;
    UploadedPages m_uploadedPages;
    // Pages written while none was taken: never taken later, nor offered again.
    UploadedPages m_notTaken;
    HANDLE m_exitEvent = nullptr;
};
