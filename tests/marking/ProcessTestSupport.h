// The marking client started as a process from a program folder prepared by the build: one with
// the fake client library (which records its calls into a file) and one without it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

extern const wchar_t kMarkingFirstEvent[];
extern const wchar_t kMarkingExitEvent[];
extern const wchar_t kLabelClientExitEvent[];

class MarkingProgram {
public:
    // folderName: "program" or "program_without_client", beside the test program.
    explicit MarkingProgram(const wchar_t* folderName);
    ~MarkingProgram();
    MarkingProgram(const MarkingProgram&) = delete;
    MarkingProgram& operator=(const MarkingProgram&) = delete;

    const std::wstring& Folder() const { return m_folder; }
    // The fake client library's record of calls, one line per call.
    std::string Record() const;

    bool Start();
    // Until the fake saw the last start-up call (StartHttpServer).
    bool WaitStarted(DWORD milliseconds) const;
    // The exit code, or STILL_ACTIVE when the program is still running after the wait.
    DWORD WaitExit(DWORD milliseconds) const;
    DWORD ProcessId() const { return m_process.dwProcessId; }
    // Asks the program to end through its exit event, and makes sure it has.
    void Stop();

private:
    std::wstring m_folder;
    std::wstring m_recordFile;
    PROCESS_INFORMATION m_process = {};
};

// The first top-level window that match accepts, or null.
HWND FindTopLevelWindow(const std::function<bool(HWND)>& match);
// The process that made the window, and its class.
DWORD ProcessOf(HWND window);
std::wstring ClassOf(HWND window);
// The message box of a process (dialog class), or null.
HWND FindMessageBox(DWORD processId);
// The texts of a window's static children, joined with line breaks.
std::wstring DialogText(HWND dialog);
