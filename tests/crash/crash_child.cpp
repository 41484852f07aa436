// CrashChild <folder> main|worker
// Installs the crash reporter as the marking client does, tries to replace its filter, writes what
// it saw to <folder>\child.txt and crashes on the chosen thread.
#include <windows.h>

#include <string>

#include "CrashReport.h"

namespace {

std::wstring g_folder;

void AppendLine(const std::wstring& line)
{
    const std::wstring path = g_folder + L"\\child.txt";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::wstring text = line + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size() - 1), &written, nullptr);
    CloseHandle(file);
}

LONG WINAPI ReplacementFilter(EXCEPTION_POINTERS*)
{
    AppendLine(L"replacement_filter_ran=1");
    ExitProcess(77);
}

void CloseExitEvent() { AppendLine(L"exit_event_closed=1"); }

void Crash()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

DWORD WINAPI CrashingWorker(void*)
{
    Crash();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    g_folder = argv[1];
    const std::wstring mode = argv[2];

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring programFolder = program;
    programFolder.erase(programFolder.rfind(L'\\') + 1);
    wchar_t mappingName[64] = {};
    _snwprintf(mappingName, 63, L"OmbiMarking_Faultpost_%u", static_cast<unsigned>(GetCurrentProcessId()));

    CCrashReport::SetExitEventCloser(&CloseExitEvent);
    CCrashReport* report = CCrashReport::GetInstance();
    const bool installed = report->Install((g_folder + L"\\client_info.dat").c_str(), mappingName,
                                           (programFolder + L"Faultpost.exe").c_str(),
                                           (g_folder + L"\\OmbiMarking.dmp").c_str(), L"http://127.0.0.1:9/crash",
                                           program);
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    AppendLine(L"installed=" + std::to_wstring(installed));
    AppendLine(std::wstring(L"command_line_before=") + report->GetReporterCommandLine());
    report->SetClientInfo(L"10.0.0.7", L"PC-测试-01");

    const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(&ReplacementFilter);
    AppendLine(std::wstring(L"replace_returned_null=") + (previous ? L"0" : L"1"));
    AppendLine(L"main_thread=" + std::to_wstring(GetCurrentThreadId()));

    if (mode == L"main")
        Crash();

    DWORD workerId = 0;
    HANDLE worker = CreateThread(nullptr, 0, &CrashingWorker, nullptr, CREATE_SUSPENDED, &workerId);
    if (!worker)
        return 3;
    AppendLine(L"worker_thread=" + std::to_wstring(workerId));
    ResumeThread(worker);
    WaitForSingleObject(worker, INFINITE);
    return 4;
}
