/*
 * Runs the folder watch. Start opens the folder for overlapped change reads, creates two
 * manual-reset events and starts a thread in Run, and Stop sets the stop event and waits for that
 * thread. Run works on local copies of the handles and keeps one ReadDirectoryChangesW pending at
 * a time. It waits on that read and the stop event together and hands each change record to
 * Deliver. Deliver calls the callback under m_deliverLock only while m_delivering is set; clearing
 * that flag is how a stop that times out silences a thread it leaves behind.
 */
#include "ScannerMonitor/DirectoryWatcher.h"

#include <vector>

#include "XLog.h"

CDirectoryWatcher::~CDirectoryWatcher()
{
    // Stop comes first and, by default, waits without limit for the thread before the lock that
    // Deliver uses is deleted.
    Stop();
    if (m_deliverLock) {
        DeleteCriticalSection(m_deliverLock);
        delete m_deliverLock;
    }
}

void CDirectoryWatcher::SetCallback(ChangeCallback callback, ULONG_PTR userValue)
{
    m_callback = std::move(callback);
    m_userValue = userValue;
}

bool CDirectoryWatcher::Start(const std::wstring& folder)
{
    Stop();
    // The lock is made once and kept across restarts, because a thread left behind by a timed-out
    // Stop still enters it.
    if (!m_deliverLock) {
        m_deliverLock = new CRITICAL_SECTION;
        InitializeCriticalSection(m_deliverLock);
    }

    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory at all, and FILE_FLAG_OVERLAPPED
    // lets Run wait on the read and the stop event at once. The share flags leave others free to
    // write, rename and delete in the folder.
    m_folder = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (m_folder == INVALID_HANDLE_VALUE)
        return false;
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_watchingEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_stopEvent && m_watchingEvent) {
        // Delivery is switched on before the thread exists, so its first change is not dropped.
        InterlockedExchange(&m_delivering, 1);
        m_thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    }
    // Also reached when either event could not be made, since m_thread is still null after the
    // Stop above.
    if (!m_thread) {
        CloseHandles();
        return false;
    }
    // Changes count from the first read on: wait until it is under way, so that a file written
    // right after Start is seen.
    const HANDLE waits[2] = {m_watchingEvent, m_thread};
    // The thread handle is in the wait so that a thread ending before its first read does not hold
    // Start for the full timeout; Start returns true either way.
    WaitForMultipleObjects(2, waits, FALSE, kFirstReadWaitMs);
    return true;
}

bool CDirectoryWatcher::Stop(DWORD waitMs)
{
    if (!m_thread) {
        CloseHandles();
        return true;
    }
    SetEvent(m_stopEvent);
    bool ended = WaitForSingleObject(m_thread, waitMs) == WAIT_OBJECT_0;
    if (!ended) {
        // Wait for a callback under way, then keep the thread from starting another.
        EnterCriticalSection(m_deliverLock);
        // From here Deliver in the abandoned thread skips the callback, and taking the lock first
        // means a callback already running has finished before Stop returns.
        InterlockedExchange(&m_delivering, 0);
        LeaveCriticalSection(m_deliverLock);
        // Its handles stay open for it; the thread closes nothing itself.
        CloseHandle(m_thread);
        m_thread = nullptr;
        // The handles are only forgotten, not closed, because the running thread still holds its
        // own copies of them.
        m_folder = INVALID_HANDLE_VALUE;
        m_stopEvent = nullptr;
        m_watchingEvent = nullptr;
        return false;
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
    CloseHandles();
    return true;
}

void CDirectoryWatcher::CloseHandles()
{
    if (m_folder != INVALID_HANDLE_VALUE)
        CloseHandle(m_folder);
    m_folder = INVALID_HANDLE_VALUE;
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
    if (m_watchingEvent)
        CloseHandle(m_watchingEvent);
    m_watchingEvent = nullptr;
}

DWORD WINAPI CDirectoryWatcher::ThreadProc(LPVOID param)
{
    static_cast<CDirectoryWatcher*>(param)->Run();
    return 0;
}

void CDirectoryWatcher::Deliver(DWORD action, const std::wstring& name)
{
    EnterCriticalSection(m_deliverLock);
    // A compare-exchange with equal operands reads the flag atomically without changing it.
    if (InterlockedCompareExchange(&m_delivering, 0, 0) && m_callback)
        m_callback(action, name, m_userValue);
    LeaveCriticalSection(m_deliverLock);
}

void CDirectoryWatcher::Run()
{
    XLog(64, L"扫描目录监控开始运行");
    // The locals stay valid for this thread even after a timed-out Stop resets the members.
    const HANDLE folder = m_folder;
    const HANDLE stopEvent = m_stopEvent;
    const HANDLE watchingEvent = m_watchingEvent;
    // When this event cannot be made, the loop never runs and the thread only sets watchingEvent
    // and ends.
    HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // DWORD-aligned, as the change records require.
    std::vector<DWORD> buffer(kBufferSize / sizeof(DWORD));

    while (readDone && WaitForSingleObject(stopEvent, 0) != WAIT_OBJECT_0) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = readDone;
        ResetEvent(readDone);
        if (!ReadDirectoryChangesW(folder, buffer.data(), kBufferSize, m_watchSubtree, m_filter, nullptr, &overlapped,
                                   nullptr)) {
            Deliver(static_cast<DWORD>(-1), std::wstring());
            break;
        }
        SetEvent(watchingEvent);
        const HANDLE waits[2] = {stopEvent, readDone};
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);

        DWORD bytes = 0;
        // Woken by the stop event, or the wait failed: the pending read is cancelled and waited
        // for, since buffer and overlapped must outlive it.
        if (woken != WAIT_OBJECT_0 + 1) {
            CancelIo(folder);
            GetOverlappedResult(folder, &overlapped, &bytes, TRUE);
            break;
        }
        if (!GetOverlappedResult(folder, &overlapped, &bytes, FALSE)) {
            Deliver(static_cast<DWORD>(-1), std::wstring());
            break;
        }
        // No bytes: the changes overflowed the buffer; the monitor's scan-end check finds the files.
        const BYTE* record = reinterpret_cast<const BYTE*>(buffer.data());
        const BYTE* end = record + bytes;
        while (bytes > 0 && record + sizeof(FILE_NOTIFY_INFORMATION) <= end) {
            const FILE_NOTIFY_INFORMATION* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(record);
            if (WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0)
                break;
            // FileNameLength counts bytes and the name has no terminating NUL; 10 bytes, for
            // example, give 5 characters.
            Deliver(info->Action, std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)));
            if (info->NextEntryOffset == 0)
                break;
            // NextEntryOffset is counted from the current record, and 0 marks the last one.
            record += info->NextEntryOffset;
        }
    }
    // Set again on the way out, so a Start still waiting returns even when no read was ever
    // started.
    SetEvent(watchingEvent);
    if (readDone)
        CloseHandle(readDone);
    XLog(32, L"监控目录函数退出");
}
