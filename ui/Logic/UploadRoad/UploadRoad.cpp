#include "UploadRoad/UploadRoad.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "RecordText.h"
#include "Session/Session.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

// Source label passed with every assertion report of the road.
const wchar_t kSourceName[] = L"UIImp";
// Delay for items posted after an item of their task has gone up, so that they spread over the
// channels rather than all starting at once.
const int kSpreadDelayMs = 1000;
// Attempts per item while its task has no failed items; once one item of the task has failed, each
// item gets a single attempt.
const int kAttemptsWhenNoneFailed = 3;

}  // namespace

// One upload task of the sheet server and the images that belong to it.
struct UploadTask {
    // Taken from m_nextTaskNumber; stop results and FindTaskLocked identify the task by this
    // number, not by pointer.
    int number = 0;
    // Empty while the plan asked for under planGeneration has not been answered.
    std::wstring planId;
    std::wstring accessUrl;
    // The road's plan generation when the task was opened; AdoptPlan fills planId only for a task
    // whose generation matches the answer.
    int planGeneration = 0;
    // Empty until EnsureTaskId gets one from StartUpload; clearing it makes the next item ask the
    // server for a new task.
    std::wstring taskId;
    // Held while the task id is obtained, so that one task never starts twice.
    base::Lock startLock;
    // A closed task takes no more pages and may be stopped once nothing of it is in flight or
    // failed; manual tasks are closed from the start.
    bool closed = false;
    // Set by NextTaskToStop so that a task is handed out for stopping once; cleared by ReleaseStop
    // or by a failed stop result.
    bool stopInFlight = false;
    // The chosen files of a manual upload, as one item.
    bool manual = false;
    // The teacher left or cancelled its scan: it still ends, but its outcome shows nowhere.
    bool retired = false;
    // The teacher gave its upload up: an item of it that fails from now on is given up too.
    bool givenUp = false;

    // Every page the task received, in order; those at or past pairedImages are in no item yet.
    std::vector<std::wstring> images;
    // Paths of items reported successful; only these leave the scan folder when the task finishes.
    std::set<std::wstring> uploadedImages;
    // How many leading entries of images are already in items.
    int pairedImages = 0;
    // Items made by AddImageLocked; its parity and divisibility by three choose the channel.
    int pairCount = 0;
    // Count of pages, not items: a successful pair adds two.
    int uploaded = 0;
    int failed = 0;
    // Items handed to an upload thread whose outcome has not come back.
    int inFlight = 0;
    // Keyed by the raw pointer; the reference in items keeps the key valid while the task lives.
    std::map<IGeneralArray*, std::vector<std::wstring>> itemPaths;
    std::vector<CComPtr<IGeneralArray>> items;
    // Failed items waiting for a retry; the task cannot be stopped while any are here.
    std::vector<CComPtr<IGeneralArray>> failedItems;
    // Items made before the plan came, in order; they count as on their way.
    std::vector<CUploadRoad::Dispatch> held;
};

// Manual-reset event that starts unsignalled: once RequestExit sets it, it stays set, so every
// later IsExiting returns true.
CUploadRoad::CUploadRoad() { m_exitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

CUploadRoad::~CUploadRoad()
{
    if (m_exitEvent)
        CloseHandle(m_exitEvent);
}

// Readers copy both pointers under the lock and call the client outside it.
void CUploadRoad::SetClient(IThinOmbiClient* client, const CSession* session)
{
    base::AutoLock hold(m_lock);
    m_client = client;
    m_session = session;
}

// Begins a new generation and answers it at once; the road's own plan takes the ids, and only
// tasks opened under that generation adopt them.
void CUploadRoad::SetPlan(const std::wstring& planId, const std::wstring& accessUrl)
{
    AdoptPlan(BeginPlan(), planId, accessUrl);
}

// Each plan request gets a new generation. Clearing the plan makes tasks opened from now on start
// without one, so their items are held; pages are taken again.
int CUploadRoad::BeginPlan()
{
    base::AutoLock hold(m_lock);
    ++m_planGeneration;
    m_planId.clear();
    m_planAccessUrl.clear();
    m_takingPages = true;
    return m_planGeneration;
}

// An empty planId means a refusal, so nothing is adopted or released. Tasks of other generations,
// or that already have a plan, keep theirs. Released items come out closed tasks first, then the
// open task, each in arrival order. The road's current plan changes only if the generation is
// still the latest: if generation 2 is answered after 3 was asked for, the tasks of 2 get their
// plan and the road keeps waiting for 3.
std::vector<CUploadRoad::Dispatch> CUploadRoad::AdoptPlan(int generation, const std::wstring& planId,
                                                          const std::wstring& accessUrl)
{
    std::vector<Dispatch> released;
    base::AutoLock hold(m_lock);
    if (planId.empty())
        return released;
    auto adopt = [&](const std::shared_ptr<UploadTask>& task) {
        if (!task || !task->planId.empty() || task->planGeneration != generation)
            return;
        task->planId = planId;
        task->accessUrl = accessUrl;
        released.insert(released.end(), task->held.begin(), task->held.end());
        task->held.clear();
    };
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        adopt(task);
    adopt(m_open);
    if (generation == m_planGeneration) {
        m_planId = planId;
        m_planAccessUrl = accessUrl;
    }
    return released;
}

// Caller holds m_lock. Removes whole tasks still without a plan, of the given generation or, with
// kAnyPlan, of any generation, and returns their pages; their items are unmapped so a late lookup
// finds no task.
std::vector<std::wstring> CUploadRoad::DropPlanWaitersLocked(int generation)
{
    std::vector<std::wstring> pages;
    auto waiting = [generation](const std::shared_ptr<UploadTask>& task) {
        return task && task->planId.empty() && (generation == kAnyPlan || task->planGeneration == generation);
    };
    // Nothing of such a task was attempted: its items were all held.
    auto drop = [&](const std::shared_ptr<UploadTask>& task) {
        pages.insert(pages.end(), task->images.begin(), task->images.end());
        for (const CComPtr<IGeneralArray>& item : task->items)
            m_itemTasks.erase(item.p);
    };
    if (waiting(m_open)) {
        drop(m_open);
        m_open.reset();
    }
    for (auto task = m_closed.begin(); task != m_closed.end();) {
        if (waiting(*task)) {
            drop(*task);
            task = m_closed.erase(task);
        } else {
            ++task;
        }
    }
    return pages;
}

// The dropped pages are recorded as given up, so they are not reported as unknown and still appear
// in PagesNotUploaded.
std::vector<std::wstring> CUploadRoad::GiveUpPlanWaiters(int generation)
{
    base::AutoLock hold(m_lock);
    const std::vector<std::wstring> pages = DropPlanWaitersLocked(generation);
    m_givenUp.insert(m_givenUp.end(), pages.begin(), pages.end());
    return pages;
}

// Until TakePages or BeginPlan, pages other than end records go to m_notTaken in AddImage.
void CUploadRoad::StopTakingPages()
{
    base::AutoLock hold(m_lock);
    m_takingPages = false;
}

void CUploadRoad::TakePages()
{
    base::AutoLock hold(m_lock);
    m_takingPages = true;
}

// Acts only on a real item of a task with no plan: a copy of the dispatch waits in held, and the
// caller's item is released, so the caller sees a null item and posts nothing until AdoptPlan
// returns the copy.
void CUploadRoad::HoldWithoutPlanLocked(const std::shared_ptr<UploadTask>& task, Dispatch* dispatch)
{
    if (!dispatch->item || !task->planId.empty())
        return;
    task->held.push_back(*dispatch);
    dispatch->item.Release();
}

std::wstring CUploadRoad::PlanId()
{
    base::AutoLock hold(m_lock);
    return m_planId;
}

std::wstring CUploadRoad::PlanAccessUrl()
{
    base::AutoLock hold(m_lock);
    return m_planAccessUrl;
}

void CUploadRoad::SetTickSource(TickSource source)
{
    base::AutoLock hold(m_lock);
    m_tickSource = source;
}

// The source is copied under the lock and called outside it; tests can inject ticks, otherwise
// GetTickCount is used, whose unsigned differences stay right across its wrap.
DWORD CUploadRoad::Now()
{
    TickSource source;
    {
        base::AutoLock hold(m_lock);
        source = m_tickSource;
    }
    return source ? source() : GetTickCount();
}

// ---- tasks and items ---------------------------------------------------------------------------

std::shared_ptr<UploadTask> CUploadRoad::OpenTaskLocked()
{
    // The open task is made lazily on the first page and inherits the road's current plan and
    // generation; with no plan yet, its items are held.
    if (!m_open) {
        m_open = std::make_shared<UploadTask>();
        m_open->number = m_nextTaskNumber++;
        m_open->planId = m_planId;
        m_open->accessUrl = m_planAccessUrl;
        m_open->planGeneration = m_planGeneration;
    }
    return m_open;
}

// On success the item is registered with its task (items, itemPaths, one more in flight) and
// mapped weakly in m_itemTasks; if creation fails, null comes back and nothing is recorded.
CComPtr<IGeneralArray> CUploadRoad::MakeItemLocked(const std::shared_ptr<UploadTask>& task,
                                                   const std::vector<std::wstring>& paths)
{
    CComPtr<IGeneralArray> item;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&item));
    if (!item)
        return item;
    for (const std::wstring& path : paths)
        item->AddString(path.c_str());
    task->items.push_back(item);
    task->itemPaths[item.p] = paths;
    ++task->inFlight;
    m_itemTasks[item.p] = task;
    return item;
}

// Called when a task finished cleanly. Items of a task being stopped are only unmapped; otherwise
// an item whose outcome has not come back is kept in m_orphanItems, so OnItemOutcome can still
// record it.
void CUploadRoad::ForgetItemsLocked(const std::shared_ptr<UploadTask>& task)
{
    for (const CComPtr<IGeneralArray>& item : task->items) {
        m_itemTasks.erase(item.p);
        if (task->closed && task->stopInFlight)
            continue;
        // An item that neither went up nor failed may still be on its way.
        const std::vector<std::wstring>& paths = task->itemPaths[item.p];
        // An item counts as uploaded only if it has paths and every one of them is in
        // uploadedImages: for {a, b} with only a there, it does not.
        bool uploaded = !paths.empty();
        for (const std::wstring& path : paths)
            uploaded = uploaded && task->uploadedImages.count(path) != 0;
        bool failed = false;
        for (const CComPtr<IGeneralArray>& failedItem : task->failedItems)
            failed = failed || failedItem.p == item.p;
        if (!uploaded && !failed)
            m_orphanItems[item.p] = std::make_pair(item, paths);
    }
}

// The map holds weak references, so a task already dropped yields null even while its entry
// remains.
std::shared_ptr<UploadTask> CUploadRoad::TaskOfLocked(IGeneralArray* item)
{
    const auto found = m_itemTasks.find(item);
    return found == m_itemTasks.end() ? nullptr : found->second.lock();
}

std::shared_ptr<UploadTask> CUploadRoad::FindTaskLocked(int number)
{
    if (m_open && m_open->number == number)
        return m_open;
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        if (task->number == number)
            return task;
    return nullptr;
}

// Retires the open task. With lone and exactly one page left unpaired, that page gets its own
// item, held if there is no plan; otherwise the unpaired pages open the next task. For 5 pages
// with 4 paired and lone given, page 5 becomes an item; without lone it moves to a new task.
// Returns true when the retired task has pages and nothing of it is in flight or failed, so it can
// be stopped now. A task without pages is dropped.
bool CUploadRoad::ResetScan(Dispatch* lone)
{
    base::AutoLock hold(m_lock);
    m_userCancelled = false;
    if (!m_open)
        return false;
    const std::shared_ptr<UploadTask> task = m_open;
    m_open.reset();
    const int images = static_cast<int>(task->images.size());
    if (lone && images - task->pairedImages == 1) {
        lone->item = MakeItemLocked(task, {task->images[images - 1]});
        lone->thread = 0;
        lone->channel = 0;
        lone->delayMs = 0;
        task->pairedImages = images;
        HoldWithoutPlanLocked(task, lone);
    }
    // Without an item of its own, a page still waiting for its partner starts the next task.
    const std::vector<std::wstring> unpaired(task->images.begin() + task->pairedImages, task->images.end());
    task->images.resize(task->pairedImages);
    task->closed = true;
    task->retired = true;
    const bool hasImages = !task->images.empty();
    if (hasImages)
        m_closed.push_back(task);
    if (!unpaired.empty())
        OpenTaskLocked()->images = unpaired;
    return hasImages && task->inFlight == 0 && task->failedItems.empty();
}

void CUploadRoad::SetUserCancelled(bool cancelled)
{
    base::AutoLock hold(m_lock);
    m_userCancelled = cancelled;
}

bool CUploadRoad::UserCancelled()
{
    base::AutoLock hold(m_lock);
    return m_userCancelled;
}

// kScan first drops every task still waiting for a plan, so any open task left has a plan and its
// lone item needs no holding. Without lone, the unpaired tail is given up. kScan and kManual then
// give up the failed items of closed tasks of their kind and mark those tasks retired and given
// up. The manual state, the cancel flag and the batch task id are cleared for every scope.
// stopReady tells whether any closed task can be stopped right away.
std::vector<std::wstring> CUploadRoad::ResetUpload(UploadReset scope, bool* stopReady, Dispatch* lone)
{
    std::vector<std::wstring> givenUp;
    base::AutoLock hold(m_lock);
    if (scope == UploadReset::kScan) {
        // The scan is over: what waited for its plan waits no more, and the pages written from now
        // on belong to no scan until the next plan is asked for.
        givenUp = DropPlanWaitersLocked(kAnyPlan);
        m_takingPages = false;
    }
    if (scope == UploadReset::kScan && m_open) {
        const std::shared_ptr<UploadTask> open = m_open;
        m_open.reset();
        const int images = static_cast<int>(open->images.size());
        if (images > open->pairedImages) {
            // No partner will come: the last page goes up on its own into its scan's plan.
            if (lone) {
                lone->item = MakeItemLocked(open, {open->images[images - 1]});
                lone->thread = 0;
                lone->channel = 0;
                lone->delayMs = 0;
                open->pairedImages = images;
            } else {
                givenUp.insert(givenUp.end(), open->images.begin() + open->pairedImages, open->images.end());
                open->images.resize(open->pairedImages);
            }
        }
        open->closed = true;
        if (!open->images.empty())
            m_closed.push_back(open);
    }
    if (scope != UploadReset::kNothing) {
        const bool manual = scope == UploadReset::kManual;
        for (const std::shared_ptr<UploadTask>& task : m_closed) {
            if (task->manual != manual)
                continue;
            task->retired = true;
            task->givenUp = true;
            for (const CComPtr<IGeneralArray>& item : task->failedItems)
                for (const std::wstring& path : task->itemPaths[item.p])
                    if (task->uploadedImages.find(path) == task->uploadedImages.end())
                        givenUp.push_back(path);
            task->failedItems.clear();
            task->failed = 0;
        }
    }
    m_givenUp.insert(m_givenUp.end(), givenUp.begin(), givenUp.end());
    m_manual = false;
    m_manualFiles.clear();
    m_userCancelled = false;
    m_batchTaskId.clear();
    bool ready = false;
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        ready = ready || (!task->stopInFlight && task->inFlight == 0 && task->failedItems.empty());
    if (stopReady)
        *stopReady = ready;
    return givenUp;
}

// A task that has failed items, has never uploaded anything and has nothing in flight or stopping
// loses its task id, so its retry starts a new server task.
void CUploadRoad::PrepareRetryAll()
{
    base::AutoLock hold(m_lock);
    m_userCancelled = false;
    auto fresh = [](const std::shared_ptr<UploadTask>& task) {
        // Nothing of this task reached the server: it starts under a new task id.
        if (!task->failedItems.empty() && task->uploaded == 0 && task->inFlight == 0 && !task->stopInFlight)
            task->taskId.clear();
    };
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        fresh(task);
    if (m_open)
        fresh(m_open);
}

// The caller makes the item; the task is closed at once with that one item in flight, so it
// becomes stoppable as soon as its outcome comes back. With no plan, nothing is recorded and false
// is returned.
bool CUploadRoad::StartManualUpload(IGeneralArray* item, const std::vector<std::wstring>& paths)
{
    base::AutoLock hold(m_lock);
    // Without a plan the files could only fail, and a retry would fail the same way.
    if (m_planId.empty())
        return false;
    std::shared_ptr<UploadTask> task = std::make_shared<UploadTask>();
    task->number = m_nextTaskNumber++;
    task->planId = m_planId;
    task->accessUrl = m_planAccessUrl;
    task->manual = true;
    task->closed = true;
    task->images = paths;
    task->pairedImages = static_cast<int>(paths.size());
    task->items.push_back(item);
    task->itemPaths[item] = paths;
    task->inFlight = 1;
    m_itemTasks[item] = task;
    m_closed.push_back(task);
    m_manual = true;
    m_manualFiles = paths;
    return true;
}

bool CUploadRoad::IsManual()
{
    base::AutoLock hold(m_lock);
    return m_manual;
}

std::vector<std::wstring> CUploadRoad::ManualFiles()
{
    base::AutoLock hold(m_lock);
    return m_manualFiles;
}

// A page refused once stays refused, even after TakePages. End records always reach
// AddImageLocked; while cancelled, pages go there too and are dropped without being added to
// m_notTaken.
CUploadRoad::AddResult CUploadRoad::AddImage(const ImageSaveRecord& record, int* count, Dispatch* dispatch)
{
    // A page written while none was taken belongs to no scan, now or later.
    if (!record.end && m_notTaken.Contains(record.path))
        return kNotTaken;
    {
        base::AutoLock hold(m_lock);
        if (m_takingPages || m_userCancelled || record.end)
            return AddImageLocked(record, count, dispatch);
    }
    m_notTaken.Add(record.path);
    return kNotTaken;
}

// While cancelled, no page is stored, and the open task's id is cleared if nothing of it went up.
// An end record only reports the open task's page count.
CUploadRoad::AddResult CUploadRoad::AddImageLocked(const ImageSaveRecord& record, int* count, Dispatch* dispatch)
{
    if (m_userCancelled) {
        // A cancelled scan's task is not continued.
        if (m_open && m_open->uploaded == 0)
            m_open->taskId.clear();
        return kCancelled;
    }
    const std::shared_ptr<UploadTask> open = m_open;
    if (record.end) {
        if (count)
            *count = open ? static_cast<int>(open->images.size()) : 0;
        return kEndRecord;
    }
    const std::shared_ptr<UploadTask> task = OpenTaskLocked();
    task->images.push_back(record.path);
    const int images = static_cast<int>(task->images.size());
    if (count)
        *count = images;
    // The newest image and the one before it, unless that one went up on its own already.
    if (dispatch && images - task->pairedImages >= 2) {
        dispatch->item = MakeItemLocked(task, {task->images[images - 1], task->images[images - 2]});
        task->pairedImages = images;
        const int pair = ++task->pairCount;
        // Until an item of the task has gone up, everything waits in line on UploadThread; then
        // the items are spread over the three channels.
        if (task->uploaded <= 0) {
            dispatch->thread = 0;
            dispatch->channel = 0;
            dispatch->delayMs = 0;
        } else if (pair % 2 == 0) {
            dispatch->thread = 0;
            dispatch->channel = 0;
            dispatch->delayMs = kSpreadDelayMs;
        } else if (pair % 3 == 0) {
            dispatch->thread = 2;
            dispatch->channel = 2;
            dispatch->delayMs = kSpreadDelayMs;
        } else {
            dispatch->thread = 1;
            dispatch->channel = 1;
            dispatch->delayMs = kSpreadDelayMs;
        }
        HoldWithoutPlanLocked(task, dispatch);
    }
    return kAdded;
}

// Only when exactly one page waits for a partner: it becomes an item of its own, held if there is
// no plan, and its path is returned. With no open task, or zero or several unpaired pages, nothing
// changes.
bool CUploadRoad::TakeUnpairedImage(Dispatch* dispatch, std::wstring* path)
{
    base::AutoLock hold(m_lock);
    if (!m_open)
        return false;
    const int images = static_cast<int>(m_open->images.size());
    if (images - m_open->pairedImages != 1)
        return false;
    if (path)
        *path = m_open->images[images - 1];
    dispatch->item = MakeItemLocked(m_open, {m_open->images[images - 1]});
    dispatch->thread = 0;
    dispatch->channel = 0;
    dispatch->delayMs = 0;
    m_open->pairedImages = images;
    HoldWithoutPlanLocked(m_open, dispatch);
    return true;
}

// The open task if there is one, else the newest closed task that is neither manual nor retired.
std::shared_ptr<UploadTask> CUploadRoad::ScanningPageTaskLocked()
{
    // The open task is never manual nor retired: a reset or a new scan closes it first.
    if (m_open)
        return m_open;
    for (auto task = m_closed.rbegin(); task != m_closed.rend(); ++task)
        if (!(*task)->manual && !(*task)->retired)
            return *task;
    return nullptr;
}

// Returns false and leaves counts as they were when no task qualifies.
bool CUploadRoad::ScanningPageCounts(ScanCounts* counts)
{
    base::AutoLock hold(m_lock);
    const std::shared_ptr<UploadTask> task = ScanningPageTaskLocked();
    if (!task)
        return false;
    counts->images = static_cast<int>(task->images.size());
    counts->uploaded = task->uploaded;
    counts->failed = task->failed;
    return true;
}

// Only the open task counts; without one, the counts are returned as constructed.
ScanCounts CUploadRoad::Counts()
{
    base::AutoLock hold(m_lock);
    ScanCounts counts;
    if (m_open) {
        counts.images = static_cast<int>(m_open->images.size());
        counts.uploaded = m_open->uploaded;
        counts.failed = m_open->failed;
    }
    return counts;
}

// Reports the paths the road has never met: not in any task, orphan item or given-up list, not
// uploaded and not refused. The output is cleared first.
void CUploadRoad::CollectUnknownPaths(const std::set<std::wstring>& paths, std::vector<std::wstring>& unknown)
{
    unknown.clear();
    std::set<std::wstring> held;
    {
        base::AutoLock hold(m_lock);
        if (m_open)
            held.insert(m_open->images.begin(), m_open->images.end());
        for (const std::shared_ptr<UploadTask>& task : m_closed)
            held.insert(task->images.begin(), task->images.end());
        for (const auto& orphan : m_orphanItems)
            held.insert(orphan.second.second.begin(), orphan.second.second.end());
        held.insert(m_givenUp.begin(), m_givenUp.end());
    }
    for (const std::wstring& path : paths)
        if (held.find(path) == held.end() && !m_uploadedPages.Contains(path) && !m_notTaken.Contains(path))
            unknown.push_back(path);
}

// Pages of every task without a successful upload: failed, in flight, held or still unpaired.
std::vector<std::wstring> CUploadRoad::TaskPagesNotUploadedLocked()
{
    std::vector<std::wstring> pages;
    auto collect = [&pages](const std::shared_ptr<UploadTask>& task) {
        for (const std::wstring& image : task->images)
            if (task->uploadedImages.find(image) == task->uploadedImages.end())
                pages.push_back(image);
    };
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        collect(task);
    if (m_open)
        collect(m_open);
    return pages;
}

// Adds the pages of orphan items, then removes every given-up page.
std::set<std::wstring> CUploadRoad::UnsentPages()
{
    base::AutoLock hold(m_lock);
    const std::vector<std::wstring> pages = TaskPagesNotUploadedLocked();
    std::set<std::wstring> unsent(pages.begin(), pages.end());
    for (const auto& orphan : m_orphanItems)
        unsent.insert(orphan.second.second.begin(), orphan.second.second.end());
    for (const std::wstring& page : m_givenUp)
        unsent.erase(page);
    return unsent;
}

// ---- attempts ----------------------------------------------------------------------------------

int CUploadRoad::UploadWithRetry(IGeneralArray* item, int channel)
{
    // One attempt once the item's task already has failed items, three otherwise. Each attempt
    // first checks for exit. The last error code is returned; it stays -1 when exit stops the
    // first attempt.
    int attempts = kAttemptsWhenNoneFailed;
    {
        base::AutoLock hold(m_lock);
        const std::shared_ptr<UploadTask> task = TaskOfLocked(item);
        if (task && !task->failedItems.empty())
            attempts = 1;
    }
    XLog(64, L"重试次数为：%d", attempts);
    int errorCode = -1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (IsExiting()) {
            XLog(64, L"程序正在退出，不再上传");
            break;
        }
        const DWORD start = Now();
        const HRESULT hr = UploadItem(item, &errorCode, channel);
        XLog(32, L"上传一张图片，耗时为：%d ms ，重试次数为：%d", static_cast<int>(Now() - start), attempt);
        if (SUCCEEDED(hr) && errorCode == 0)
            break;
    }
    return errorCode;
}

// Double-checked: the fast path reads the id under m_lock, then startLock serializes the items of
// one task so that only the first calls StartUpload and the others find its id on the re-check.
// m_lock is not held during the call. On exit it returns E_ABORT without setting errorCode; a
// failed call gives -3, a refusal the server's code.
HRESULT CUploadRoad::EnsureTaskId(const std::shared_ptr<UploadTask>& task, std::wstring* taskId, int* errorCode)
{
    {
        base::AutoLock hold(m_lock);
        *taskId = task->taskId;
    }
    if (!taskId->empty())
        return S_OK;
    base::AutoLock starting(task->startLock);
    std::wstring planId;
    IThinOmbiClient* client;
    {
        base::AutoLock hold(m_lock);
        *taskId = task->taskId;
        planId = task->planId;
        client = m_client;
    }
    if (!taskId->empty())
        return S_OK;
    if (IsExiting())
        return E_ABORT;

    CComPtr<IDataStruct> started;
    const HRESULT hr = client->StartUpload(CComBSTR(planId.c_str()), &started);
    if (FAILED(hr) || !started) {
        XLog(64, L"获取taskId失败，发送文件失败");
        *errorCode = -3;
        return E_FAIL;
    }
    LONG startCode = -1;
    started->GetInt(L"errorCode", &startCode);
    const std::wstring id = StringOf(started, L"taskId");
    const std::wstring url = StringOf(started, L"url");
    XLog(64, L"上传文件，获取到的taskId:%s url:%s errorCode:%d", id.c_str(), url.c_str(), static_cast<int>(startCode));
    if (startCode != 0) {
        *errorCode = startCode;
        XLog(64, L"获取taskId失败，发送文件失败，错误码：%d", static_cast<int>(startCode));
        return E_FAIL;
    }
    {
        base::AutoLock hold(m_lock);
        task->taskId = id;
    }
    *taskId = id;
    return S_OK;
}

// Each attempt first connects with the session's machine id and ticket (empty without a session),
// then gets the task id, then sends the item on the given channel. errorCode becomes the connect
// result, -3 or the start code, -5 when UploadFile fails, or the server's code; it is untouched by
// the early checks. Success returns 0.
HRESULT CUploadRoad::UploadItem(IGeneralArray* item, int* errorCode, int channel)
{
    if (!item || !errorCode) {
        OMBI_ASSERT_OUT(kSourceName, L"item", L"no item");
        return E_INVALIDARG;
    }
    std::shared_ptr<UploadTask> task;
    std::wstring planId;
    IThinOmbiClient* client;
    const CSession* session;
    {
        base::AutoLock hold(m_lock);
        task = TaskOfLocked(item);
        if (task)
            planId = task->planId;
        client = m_client;
        session = m_session;
    }
    if (!task) {
        OMBI_ASSERT_OUT(kSourceName, L"task", L"an item of no upload task");
        return E_FAIL;
    }
    if (planId.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!m_planId.empty()", L"no marking plan");
        return E_FAIL;
    }
    ULONG images = 0;
    item->GetCount(&images);
    if (images == 0) {
        OMBI_ASSERT_OUT(kSourceName, L"count > 0", L"an item without images");
        return E_FAIL;
    }
    if (!client) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }

    const std::string machineId = session ? session->MachineId() : std::string();
    const std::string ticket = session ? session->Ticket() : std::string();
    int result = -1;
    HRESULT hr = client->ConnectServer(machineId.c_str(), ticket.c_str(), &result);
    if (FAILED(hr) || result != 0) {
        XLog(64, L"连接服务器失败，发送文件失败");
        *errorCode = result;
        return E_FAIL;
    }
    std::wstring taskId;
    hr = EnsureTaskId(task, &taskId, errorCode);
    if (FAILED(hr))
        return hr;
    if (taskId.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!m_taskId.empty()", L"no task id");
        return E_FAIL;
    }

    CComPtr<IDataStruct> uploaded;
    hr = client->UploadFile(channel, item, CComBSTR(taskId.c_str()), &uploaded);
    if (FAILED(hr) || !uploaded) {
        XLog(64, L"调用m_pPaperOmbiClient->UploadFile失败，上传文件失败");
        *errorCode = -5;
        return E_FAIL;
    }
    LONG uploadCode = -1;
    uploaded->GetInt(L"errorCode", &uploadCode);
    XLog(32, L"上传单个文件结束，文件路径：%s 错误码：%d", StringOf(uploaded, L"filePath").c_str(),
         static_cast<int>(uploadCode));
    *errorCode = uploadCode;
    if (uploadCode == 0)
        return 0;
    OMBI_ASSERT_OUT(kSourceName, L"errorCode == 0", L"the upload failed");
    return E_FAIL;
}

// ---- results -----------------------------------------------------------------------------------

bool CUploadRoad::OnItemResult(IGeneralArray* item, int errorCode, int* uploaded, int* failed, int* received)
{
    const ItemOutcome outcome = OnItemOutcome(item, errorCode);
    *uploaded = outcome.uploaded;
    *failed = outcome.failed;
    *received = outcome.received;
    return outcome.readyToStop;
}

// The item's task is looked up by the weak map. A task whose outcome arrives after its last item
// in flight returns, for example, closed with inFlight going from 1 to 0 and no failures:
// readyToStop is true unless it is already stopping.
CUploadRoad::ItemOutcome CUploadRoad::OnItemOutcome(IGeneralArray* item, int errorCode)
{
    ItemOutcome outcome;
    std::vector<std::wstring> paths;
    {
        base::AutoLock hold(m_lock);
        const std::shared_ptr<UploadTask> task = TaskOfLocked(item);
        // An item that is neither mapped nor orphaned is ignored; the outcome reports it as
        // retired with zero counts.
        if (!task) {
            // The teacher started over meanwhile; the item's task is gone. What went up is still
            // remembered, so that it is not sent again.
            outcome.retired = true;
            const auto orphan = m_orphanItems.find(item);
            if (orphan == m_orphanItems.end())
                return outcome;
            paths = orphan->second.second;
            m_orphanItems.erase(orphan);
            if (errorCode != 0) {
                m_givenUp.insert(m_givenUp.end(), paths.begin(), paths.end());
                paths.clear();
            }
        } else {
            if (task->inFlight > 0)
                --task->inFlight;
            paths = task->itemPaths[item];
            const int images = static_cast<int>(paths.size());
            // Failed pages of a given-up task are given up at once, so the task can still end;
            // otherwise they count as failed and the item waits for a retry.
            if (errorCode != 0) {
                if (task->givenUp) {
                    // The teacher gave up the failed items of this task; one failing later goes
                    // the same way, so that the task can still be ended.
                    for (const std::wstring& path : paths)
                        m_givenUp.push_back(path);
                } else {
                    task->failed += images;
                    task->failedItems.push_back(item);
                }
                paths.clear();
            } else {
                task->uploaded += images;
                task->uploadedImages.insert(paths.begin(), paths.end());
            }
            outcome.uploaded = task->uploaded;
            outcome.failed = task->failed;
            outcome.received = static_cast<int>(task->images.size());
            outcome.retired = task->retired;
            outcome.manual = task->manual;
            outcome.onScanningPage = task == ScanningPageTaskLocked();
            outcome.readyToStop =
                task->closed && task->inFlight == 0 && task->failedItems.empty() && !task->stopInFlight;
        }
    }
    // Successful pages are recorded after the lock is released; failed ones were cleared from
    // paths above.
    for (const std::wstring& path : paths)
        m_uploadedPages.Add(path);
    return outcome;
}

// Moves every failed item back to in flight, so NextTaskToStop skips its task while the retry
// runs, and resets the failure counts. pendingInOpenTask is the open task's pages minus its
// uploads: 10 pages with 6 uploaded gives 4.
std::vector<CComPtr<IGeneralArray>> CUploadRoad::TakeFailedItems(int* pendingInOpenTask)
{
    std::vector<CComPtr<IGeneralArray>> items;
    base::AutoLock hold(m_lock);
    auto take = [&items](const std::shared_ptr<UploadTask>& task) {
        items.insert(items.end(), task->failedItems.begin(), task->failedItems.end());
        task->inFlight += static_cast<int>(task->failedItems.size());
        task->failedItems.clear();
        task->failed = 0;
    };
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        take(task);
    if (m_open)
        take(m_open);
    if (pendingInOpenTask)
        *pendingInOpenTask = m_open ? static_cast<int>(m_open->images.size()) - m_open->uploaded : 0;
    return items;
}

size_t CUploadRoad::FailedItemCount()
{
    base::AutoLock hold(m_lock);
    size_t count = m_open ? m_open->failedItems.size() : 0;
    for (const std::shared_ptr<UploadTask>& task : m_closed)
        count += task->failedItems.size();
    return count;
}

// ---- the end of a task -------------------------------------------------------------------------

bool CUploadRoad::CloseOpenTask()
{
    // Does nothing and returns false with no open task or an empty one. Pages not yet in an item
    // open the next task: with 7 pages and 6 paired, page 7 starts it and the six are closed. The
    // old task is kept for stopping only if it has paired pages, which is what the return value
    // says.
    base::AutoLock hold(m_lock);
    if (!m_open || m_open->images.empty())
        return false;
    // An image that arrived after the end was decided and is in no item yet starts the next task.
    std::vector<std::wstring> later(m_open->images.begin() + m_open->pairedImages, m_open->images.end());
    m_open->images.resize(m_open->pairedImages);
    m_open->closed = true;
    const bool hasImages = !m_open->images.empty();
    if (hasImages)
        m_closed.push_back(m_open);
    m_open.reset();
    if (!later.empty())
        OpenTaskLocked()->images = later;
    return hasImages;
}

int CUploadRoad::UploadState()
{
    base::AutoLock hold(m_lock);
    // Any closed task makes the state 3, whatever was set.
    return m_closed.empty() ? m_uploadState : 3;
}

void CUploadRoad::SetUploadState(int state)
{
    base::AutoLock hold(m_lock);
    m_uploadState = state;
}

// Hands out the first eligible closed task and marks it stopping, so the next call moves on to
// another. The task id is empty when none of its items obtained one.
bool CUploadRoad::NextTaskToStop(int* number, std::wstring* taskId)
{
    base::AutoLock hold(m_lock);
    for (const std::shared_ptr<UploadTask>& task : m_closed) {
        // A task is stopped once none of its items is on its way or waiting for a retry: a zip
        // sent after the stop would go into a closed task.
        if (task->stopInFlight || task->inFlight > 0 || !task->failedItems.empty())
            continue;
        task->stopInFlight = true;
        *number = task->number;
        *taskId = task->taskId;
        return true;
    }
    return false;
}

// Opens a window for acknowledgements on the calling thread; a thread id of 0 means no window is
// open.
void CUploadRoad::BeginStopAcks()
{
    base::AutoLock hold(m_lock);
    m_ackThread = GetCurrentThreadId();
    m_ackCount = 0;
    m_ackCode = 0;
}

// Acks from another thread, or outside a window, are refused. The first non-zero code is kept:
// acks 0, 7, 9 give a count of 3 and code 7.
bool CUploadRoad::OnStopAck(int code)
{
    base::AutoLock hold(m_lock);
    if (m_ackThread == 0 || m_ackThread != GetCurrentThreadId())
        return false;
    ++m_ackCount;
    if (code != 0 && m_ackCode == 0)
        m_ackCode = code;
    return true;
}

// Closes the window. With no ack, false is returned and nothing is queued, so the caller must
// record a result or release the stop itself.
bool CUploadRoad::EndStopAcks(int number, int* code)
{
    base::AutoLock hold(m_lock);
    m_ackThread = 0;
    if (m_ackCount == 0)
        return false;
    *code = m_ackCode;
    m_stopResults.push_back(std::make_pair(number, m_ackCode));
    return true;
}

void CUploadRoad::RecordStopResult(int number, int code)
{
    base::AutoLock hold(m_lock);
    m_stopResults.push_back(std::make_pair(number, code));
}

// Lets NextTaskToStop offer the task again; nothing happens if the task is gone.
void CUploadRoad::ReleaseStop(int number)
{
    base::AutoLock hold(m_lock);
    if (const std::shared_ptr<UploadTask> task = FindTaskLocked(number))
        task->stopInFlight = false;
}

bool CUploadRoad::IsIdle()
{
    base::AutoLock hold(m_lock);
    return m_closed.empty() && (!m_open || m_open->images.empty());
}

// Results are taken in order. On success the task leaves m_closed, while the local copy keeps it
// alive; on failure it stays and its stop is released, so it is offered again. A result whose task
// is no longer closed is consumed and false is returned. Finished non-manual tasks list their
// uploaded pages for the caller; the history copy keeps no pages.
bool CUploadRoad::TakeStopResult(int* code, FinishedTask* finished)
{
    base::AutoLock hold(m_lock);
    if (m_stopResults.empty())
        return false;
    const int number = m_stopResults.front().first;
    *code = m_stopResults.front().second;
    m_stopResults.pop_front();
    std::shared_ptr<UploadTask> task;
    for (auto it = m_closed.begin(); it != m_closed.end(); ++it) {
        if ((*it)->number != number)
            continue;
        task = *it;
        if (*code == 0)
            m_closed.erase(it);
        break;
    }
    if (!task)
        return false;
    finished->number = task->number;
    finished->taskId = task->taskId;
    finished->accessUrl = task->accessUrl;
    finished->uploaded = task->uploaded;
    finished->manual = task->manual;
    finished->retired = task->retired;
    if (*code != 0) {
        task->stopInFlight = false;
        return true;
    }
    // Only what went up leaves the scan folder; a page that did not stays to be offered again.
    if (!task->manual)
        finished->images.assign(task->uploadedImages.begin(), task->uploadedImages.end());
    ForgetItemsLocked(task);
    FinishedTask history = *finished;
    history.images.clear();
    m_finished.push_back(history);
    return true;
}

// The open task's id even when empty; otherwise the newest closed task's id.
std::wstring CUploadRoad::CurrentTaskId()
{
    base::AutoLock hold(m_lock);
    if (m_open)
        return m_open->taskId;
    return m_closed.empty() ? std::wstring() : m_closed.back()->taskId;
}

std::vector<CUploadRoad::FinishedTask> CUploadRoad::FinishedTasks()
{
    base::AutoLock hold(m_lock);
    return m_finished;
}

// ---- exit --------------------------------------------------------------------------------------

void CUploadRoad::RequestExit()
{
    // No effect when the event could not be created; IsExiting then stays false.
    if (m_exitEvent)
        SetEvent(m_exitEvent);
}

// A zero-timeout poll, so an attempt checks it without waiting.
bool CUploadRoad::IsExiting() const
{
    return m_exitEvent && WaitForSingleObject(m_exitEvent, 0) == WAIT_OBJECT_0;
}

// Pages of tasks first, then given-up pages not already listed; unlike UnsentPages it keeps
// given-up pages and leaves out orphan items.
std::vector<std::wstring> CUploadRoad::PagesNotUploaded()
{
    base::AutoLock hold(m_lock);
    std::vector<std::wstring> pages = TaskPagesNotUploadedLocked();
    std::set<std::wstring> listed(pages.begin(), pages.end());
    for (const std::wstring& page : m_givenUp)
        if (listed.insert(page).second)
            pages.push_back(page);
    return pages;
}

// ---- the batch path ----------------------------------------------------------------------------

std::vector<std::wstring> CUploadRoad::ImagesFrom(int cursor)
{
    base::AutoLock hold(m_lock);
    std::vector<std::wstring> images;
    // A cursor out of range gives nothing; with 8 pages, cursor 5 gives the pages at indices 5 to
    // 7.
    if (m_open && cursor >= 0 && cursor < static_cast<int>(m_open->images.size()))
        images.assign(m_open->images.begin() + cursor, m_open->images.end());
    return images;
}

// The batch path's task id, kept apart from the tasks' ids; ResetUpload and ClearOpenTaskId clear
// it.
void CUploadRoad::SetBatchTaskId(const std::wstring& taskId)
{
    base::AutoLock hold(m_lock);
    m_batchTaskId = taskId;
}

std::wstring CUploadRoad::BatchTaskId()
{
    base::AutoLock hold(m_lock);
    return m_batchTaskId;
}

// Counts batch uploads against the open task only; uploadedImages is not touched, so these pages
// still count as not uploaded.
void CUploadRoad::AddUploaded(int images)
{
    base::AutoLock hold(m_lock);
    if (m_open)
        m_open->uploaded += images;
}

// The next upload of the open task and of the batch path then asks for a new task id.
void CUploadRoad::ClearOpenTaskId()
{
    base::AutoLock hold(m_lock);
    if (m_open)
        m_open->taskId.clear();
    m_batchTaskId.clear();
}
