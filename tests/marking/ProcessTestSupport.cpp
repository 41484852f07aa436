/*
 * Starts the marking client as a child process from a folder the build prepared, and tells the
 * fake client library, through an environment variable, which file to record its calls in.
 * WaitStarted learns that start-up has finished by reading that record. Start must come before
 * WaitStarted, WaitExit and Stop. Stop, which the destructor also runs, first sets the program's
 * named exit event, and ends the process by force if it has not ended within ten seconds. The free
 * functions find top-level windows with a predicate and read a dialog's static texts, so tests can
 * check the message boxes a started process shows.
 */
#include "ProcessTestSupport.h"

#include <utility>

#include "TestFiles.h"

// Stop opens the running program's exit event by this name, so the name must match the one the
// program creates; if no such event exists, Stop falls back to terminating the process.
const wchar_t kMarkingFirstEvent[] = L"OmbiMarking-{5246931D-9312-43F9-85B3-0D8301D7C7DE}";
const wchar_t kMarkingExitEvent[] = L"OmbiMarking-{CA076A2E-E0F6-4C51-A9AA-38B3CD55AA49}";
const wchar_t kLabelClientExitEvent[] = L"Tessvane-{97784311-5D09-4FBE-A775-3D27F56D42C4}";

MarkingProgram::MarkingProgram(const wchar_t* folderName)
    : m_folder(ProgramFolder() + folderName + L"\\"), m_recordFile(m_folder + L"client_calls.txt")
{
}

MarkingProgram::~MarkingProgram()
{
    Stop();
}

std::string MarkingProgram::Record() const { return ReadFileBytes(m_recordFile); }

bool MarkingProgram::Start()
{
    // A record left from an earlier run would let WaitStarted find StartHttpServer at once.
    DeleteFileW(m_recordFile.c_str());
    // Set in this process's own environment, which the child inherits because the environment
    // argument of CreateProcessW below is null.
    SetEnvironmentVariableW(L"OMBI_FAKE_CLIENT_RECORD", m_recordFile.c_str());
    // CreateProcessW may write into the command-line buffer, so it gets a modifiable string. The
    // exe path is quoted because the folder may contain spaces.
    std::wstring commandLine = L"\"" + m_folder + L"OmbiMarking.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // The child runs with the program folder as its working folder. The handles written into
    // m_process are owned here and closed by Stop.
    return CreateProcessW((m_folder + L"OmbiMarking.exe").c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                          nullptr, m_folder.c_str(), &startup, &m_process) != FALSE;
}

bool MarkingProgram::WaitStarted(DWORD milliseconds) const
{
    const DWORD start = GetTickCount();
    do {
        // The record is checked at least every 100 ms. If the process exits, the wait ends early
        // with false, since the call can no longer appear.
        if (Record().find("StartHttpServer") != std::string::npos)
            return true;
        if (WaitForSingleObject(m_process.hProcess, 100) == WAIT_OBJECT_0)
            return false;
    } while (GetTickCount() - start < milliseconds);
    return false;
}

DWORD MarkingProgram::WaitExit(DWORD milliseconds) const
{
    // Before Start, or after Stop, there is no process, and the result is reported as still
    // running.
    if (!m_process.hProcess)
        return STILL_ACTIVE;
    // The wait result is ignored: GetExitCodeProcess gives STILL_ACTIVE for as long as the process
    // runs.
    WaitForSingleObject(m_process.hProcess, milliseconds);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

void MarkingProgram::Stop()
{
    if (!m_process.hProcess)
        return;
    // Only a process that is still running is asked to end; one that has already exited just has
    // its handles closed.
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        if (HANDLE exitEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, kMarkingExitEvent)) {
            SetEvent(exitEvent);
            CloseHandle(exitEvent);
        }
        if (WaitForSingleObject(m_process.hProcess, 10000) == WAIT_TIMEOUT) {
            // Exit code 99 marks an end forced by the test.
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
    // Cleared so that a later Stop or WaitExit finds no process and returns at once.
    m_process = PROCESS_INFORMATION();
}

namespace {

BOOL CALLBACK OfferWindow(HWND window, LPARAM param)
{
    // param carries the predicate and the slot for the result. Returning FALSE stops EnumWindows
    // at the first match, so the first accepted window wins.
    auto* search = reinterpret_cast<std::pair<const std::function<bool(HWND)>*, HWND>*>(param);
    if (!(*search->first)(window))
        return TRUE;
    search->second = window;
    return FALSE;
}

BOOL CALLBACK CollectStaticText(HWND window, LPARAM param)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // Only Static controls count, each text read up to 511 characters. Empty texts are skipped, so
    // a dialog without any text gives an empty string.
    if (_wcsicmp(className, L"Static") == 0) {
        wchar_t text[512] = {};
        GetWindowTextW(window, text, 512);
        std::wstring* collected = reinterpret_cast<std::wstring*>(param);
        if (*text)
            *collected += std::wstring(text) + L"\n";
    }
    return TRUE;
}

}  // namespace

HWND FindTopLevelWindow(const std::function<bool(HWND)>& match)
{
    std::pair<const std::function<bool(HWND)>*, HWND> search(&match, nullptr);
    EnumWindows(OfferWindow, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

HWND FindMessageBox(DWORD processId)
{
    // #32770 is the system dialog class that MessageBox windows use.
    return FindTopLevelWindow(
        [&](HWND window) { return ProcessOf(window) == processId && ClassOf(window) == L"#32770"; });
}

std::wstring DialogText(HWND dialog)
{
    std::wstring text;
    EnumChildWindows(dialog, CollectStaticText, reinterpret_cast<LPARAM>(&text));
    return text;
}
