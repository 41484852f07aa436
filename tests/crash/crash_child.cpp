// CrashChild <folder> main|worker|two
// Installs the crash reporter as the marking client does, tries to replace its filter, writes what
// it saw to <folder>\child.txt and crashes on the chosen thread; "two" crashes two worker threads
// at the same moment instead.
#include <windows.h>

#include <string>

#include "CrashReport.h"

namespace {

// Set once in wmain before any thread starts, and only read afterwards.
std::wstring g_folder;
std::wstring g_mode;

void AppendLine(const std::wstring& line)
{
    const std::wstring path = g_folder + L"\\child.txt";
    // Two crashing threads may write at the same moment: each appends whole lines.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::wstring text = line + L"\n";
    // The length includes the terminating zero because the input length is -1; the write below
    // leaves that zero out.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size() - 1), &written, nullptr);
    CloseHandle(file);
}

// Reached only if the call in wmain managed to replace the installed filter; 77 is a distinct exit
// code, and the test expects this line never to be written.
LONG WINAPI ReplacementFilter(EXCEPTION_POINTERS*)
{
    AppendLine(L"replacement_filter_ran=1");
    ExitProcess(77);
}

// The stretch of the emulated build, from the test's environment.
DWORD TimeScale()
{
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"OMBI_TIME_SCALE", text, 16);
    // A value is used only if it fits the 16-character buffer; anything that parses to zero or
    // below, such as "abc" or "-2", gives 1.
    const int scale = length > 0 && length < 16 ? _wtoi(text) : 1;
    return scale > 0 ? static_cast<DWORD>(scale) : 1;
}

void CloseExitEvent()
{
    // Handed to the crash reporter through SetExitEventCloser; the test counts this line to see
    // how many crashes ran the filter's work.
    AppendLine(L"exit_event_closed=1");
    // The first report stays open for a while, so that the other thread crashes meanwhile.
    if (g_mode == L"two")
        Sleep(500 * TimeScale());
}

void Crash()
{
    // volatile keeps the compiler from dropping the write through the null pointer, which raises
    // the access violation.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

DWORD WINAPI CrashingWorker(void*)
{
    Crash();
    return 0;
}

DWORD WINAPI CrashWhenToldWorker(void* go)
{
    WaitForSingleObject(static_cast<HANDLE>(go), INFINITE);
    Crash();
    return 0;
}

int CrashTwoThreadsTogether()
{
    // Manual reset, so one SetEvent releases both workers at once.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE workers[2] = {};
    for (int index = 0; index < 2; ++index) {
        DWORD id = 0;
        workers[index] = CreateThread(nullptr, 0, &CrashWhenToldWorker, go, 0, &id);
        if (!go || !workers[index])
            return 3;
        // The ids are logged before the event is set, so the test can match the reported thread to
        // one of them.
        AppendLine(L"worker_thread_" + std::to_wstring(index + 1) + L"=" + std::to_wstring(id));
    }
    SetEvent(go);
    WaitForMultipleObjects(2, workers, TRUE, INFINITE);
    // Reached only if both workers return; 3 and 4 mark the ways the child can end without
    // crashing.
    return 4;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    g_folder = argv[1];
    g_mode = argv[2];
    const std::wstring& mode = g_mode;

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring programFolder = program;
    // Keeps the trailing backslash, so file names can be appended directly.
    programFolder.erase(programFolder.rfind(L'\\') + 1);
    wchar_t mappingName[64] = {};
    // The test rebuilds this name from the child's process id and expects it as the reporter's
    // first argument.
    _snwprintf(mappingName, 63, L"OmbiMarking_Faultpost_%u", static_cast<unsigned>(GetCurrentProcessId()));

    CCrashReport::SetExitEventCloser(&CloseExitEvent);
    CCrashReport* report = CCrashReport::GetInstance();
    const bool installed = report->Install((g_folder + L"\\client_info.dat").c_str(), mappingName,
                                           (programFolder + L"Faultpost.exe").c_str(),
                                           (g_folder + L"\\OmbiMarking.dmp").c_str(), L"http://127.0.0.1:9/crash",
                                           program);
    // Stops the system's fault dialog, so the crash ends the process instead of waiting for a
    // user.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    AppendLine(L"installed=" + std::to_wstring(installed));
    // Logged before SetClientInfo, so the test can check that the client values are added to the
    // command line afterwards.
    AppendLine(std::wstring(L"command_line_before=") + report->GetReporterCommandLine());
    report->SetClientInfo(L"10.0.0.7", L"PC-测试-01");
    AppendLine(L"main_thread=" + std::to_wstring(GetCurrentThreadId()));
    // "two" returns before the replacement attempt, so its filter stays the reporter's.
    if (mode == L"two")
        return CrashTwoThreadsTogether();

    const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(&ReplacementFilter);
    AppendLine(std::wstring(L"replace_returned_null=") + (previous ? L"0" : L"1"));

    if (mode == L"main")
        Crash();

    DWORD workerId = 0;
    // Created suspended, so its id is in child.txt before it can crash.
    HANDLE worker = CreateThread(nullptr, 0, &CrashingWorker, nullptr, CREATE_SUSPENDED, &workerId);
    if (!worker)
        return 3;
    AppendLine(L"worker_thread=" + std::to_wstring(workerId));
    ResumeThread(worker);
    WaitForSingleObject(worker, INFINITE);
    return 4;
}
