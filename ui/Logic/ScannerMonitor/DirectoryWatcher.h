// Watches a folder and its sub-folders for file-name and folder-name changes on a thread of its
// own, and passes every change to a callback as (action, name relative to the folder).
//
// The thread reads the changes with overlapped I/O and also waits on a stop event, so Stop ends
// it promptly: once Stop returns no callback runs any more, and a new Start never blocks on a
// read that waits for the next change.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class CDirectoryWatcher {
public:
    // action: FILE_ACTION_* of the change, or -1 (with an empty name) once when reading failed; the
    // thread ends after that.
    typedef std::function<void(DWORD action, const std::wstring& name, ULONG_PTR userValue)> ChangeCallback;

    CDirectoryWatcher() = default;
    ~CDirectoryWatcher();

    CDirectoryWatcher(const CDirectoryWatcher&) = delete;
    CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

    void SetCallback(ChangeCallback callback, ULONG_PTR userValue = 0);

    // Ends a running watch first. False when the folder cannot be opened or the thread not started.
    bool Start(const std::wstring& folder);
    // Signals the thread and waits for it; false when it did not end in time (it is then left to
    // end by itself, and its callback is already switched off).
    bool Stop(DWORD waitMs = INFINITE);
    bool IsRunning() const { return m_thread != nullptr; }

private:
    // Size of the change buffer of one read.
    static const DWORD kBufferSize = 1072;
    static const DWORD kFirstReadWaitMs = 5000;

    static DWORD WINAPI ThreadProc(LPVOID param);
    void Run();
    void Deliver(DWORD action, const std::wstring& name);
    void CloseHandles();

    HANDLE m_folder = INVALID_HANDLE_VALUE;
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;
    // Set by the thread once its first read is under way.
    HANDLE m_watchingEvent = nullptr;
    DWORD m_filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
    BOOL m_watchSubtree = TRUE;
    ChangeCallback m_callback;
    ULONG_PTR m_userValue = 0;
    // Cleared before a stop that times out, so an abandoned thread reports nothing more.
    volatile LONG m_delivering = 0;
    CRITICAL_SECTION* m_deliverLock = nullptr;
};
