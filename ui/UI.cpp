// The marking client's entry: OLE, logging, the single-instance rule, the crash reporter,
// Winsock, and the UI message loop that runs the controller.
#include <winsock2.h>
#include <windows.h>

#include <string>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>

#include "AssertOut.h"
#include "CrashReport.h"
#include "SingleInstance/SingleInstance.h"
#include "UILog.h"
#include "UIImp.h"

namespace {

// The source name that this file's assertions report.
const wchar_t kSourceName[] = L"UI";
// CreateProgramEvents opens both named events. A second launch sets the first one, and the second
// goes to the controller as its exit event.
const wchar_t kFirstEventName[] = L"OmbiMarking-{5246931D-9312-43F9-85B3-0D8301D7C7DE}";
const wchar_t kExitEventName[] = L"OmbiMarking-{CA076A2E-E0F6-4C51-A9AA-38B3CD55AA49}";
// {CE468D16-AB30-4548-992C-691EA8971429}
const GUID kNamedObjectsAtExit = {0xce468d16, 0xab30, 0x4548, {0x99, 0x2c, 0x69, 0x1e, 0xa8, 0x97, 0x14, 0x29}};

// The crash server: a deployment setting of our own section, the local platform by default.
const wchar_t kDeploymentSection[] = L"ombi";
const wchar_t kCrashServerKey[] = L"crash_server";
const wchar_t kDefaultCrashServer[] = L"http://127.0.0.1/";

std::wstring ReadProgramFolder()
{
    CComBSTR folder;
    if (FAILED(QuarneBase::GetAppDir(&folder)) || !folder.m_str)
        return std::wstring();
    return std::wstring(folder.m_str, folder.Length());
}

// A missing settings object, a failed read or an empty value each give the default.
std::wstring ReadCrashServer()
{
    CComPtr<IDebugSet> settings;
    CComBSTR value;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet,
                                             reinterpret_cast<void**>(&settings))) &&
        settings && SUCCEEDED(settings->GetString(kDeploymentSection, kCrashServerKey, &value)) &&
        value.Length() > 0)
        return std::wstring(value.m_str, value.Length());
    return kDefaultCrashServer;
}

// Handed to the crash reporter as a plain function. It uses PeekInstance, so it closes the exit
// event only when a controller exists.
void CloseControllerExitEvent()
{
    if (CUIImp* controller = CUIImp::PeekInstance())
        controller->CloseExitEvent();
}

}  // namespace

void InstallCrashReporter(const std::wstring& programFolder)
{
    wchar_t tempFolder[MAX_PATH + 1] = {};
    // GetTempPathW returns the size it needs when the buffer is too small, so a length above
    // MAX_PATH means the path did not fit. The returned path ends with a backslash, which is why
    // the subfolder is appended directly.
    const DWORD length = GetTempPathW(MAX_PATH, tempFolder);
    if (length == 0 || length > MAX_PATH) {
        OMBI_ASSERT_OUT(kSourceName, L"GetTempPathW", L"no temporary folder");
        return;
    }
    const std::wstring crashFolder = std::wstring(tempFolder) + L"Quarne\\OmbiMarking\\";
    wchar_t mappingName[64];
    // The process id makes the mapping name unique to each process. The last element is set by
    // hand because _snwprintf does not terminate a truncated result.
    _snwprintf(mappingName, 63, L"OmbiMarking_Faultpost_%u", static_cast<unsigned>(GetCurrentProcessId()));
    mappingName[63] = L'\0';

    const std::wstring reporter = programFolder + L"Faultpost.exe";
    const std::wstring dumpFile = crashFolder + L"OmbiMarking.dmp";
    const std::wstring clientInfoFile = crashFolder + L"client_info.dat";
    const std::wstring crashServer = ReadCrashServer();
    const std::wstring programPath = programFolder + L"OmbiMarking.exe";

    CCrashReport::SetExitEventCloser(&CloseControllerExitEvent);
    CCrashReport::GetInstance()->Install(clientInfoFile.c_str(), mappingName, reporter.c_str(), dumpFile.c_str(),
                                         crashServer.c_str(), programPath.c_str());
    // Turns off the system's fault dialog box for this process.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
}

// 0 when the message loop ran and ended, -1 when the controller could not start; the exit event
// belongs to the controller once the loop runs.
int RunApplication(HANDLE exitEvent)
{
    // The at-exit manager and the UI loop live only for this call and are destroyed after Uninit.
    base::AtExitManager atExitManager;
    base::MessageLoopForUI loop;
    int result = -1;
    CUIImp* controller = CUIImp::GetInstance();
    // The exit event is handed over only after a successful Init; Uninit runs either way.
    if (SUCCEEDED(controller->Init())) {
        controller->SetExitEvent(exitEvent);
        CUIImp::InnerMsgHandler dispatcher;
        loop.Run(&dispatcher);
        result = 0;
    }
    controller->Uninit();
    return result;
}

void EnableNamedObjectAtExit()
{
    if (FAILED(QuarneBase::EnableNamedObject(L"", kNamedObjectsAtExit)))
        OMBI_ASSERT_OUT(kSourceName, L"EnableNamedObject", L"named objects not released");
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Its result is not checked. OleUninitialize is the last step before WinMain returns.
    OleInitialize(nullptr);
    const std::wstring programFolder = ReadProgramFolder();
    InitLog(programFolder);

    ProgramEvents events;
    // A nonzero result from CreateProgramEvents becomes the process exit code.
    if (const int failed = CreateProgramEvents(kFirstEventName, kExitEventName, &events))
        return failed;
    // A second copy wakes the running one and exits with -1 before the crash reporter or Winsock
    // is set up.
    if (events.anotherInstanceRuns) {
        SetEvent(events.first);
        return -1;
    }
    HANDLE exitEvent = events.exitRequest;

    InstallCrashReporter(programFolder);

    WSADATA winsock = {};
    // Winsock 2.2 is required; any other negotiated version is undone with WSACleanup and ends the
    // program with -1.
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return -1;
    if (winsock.wVersion != MAKEWORD(2, 2)) {
        WSACleanup();
        return -1;
    }

    const int result = RunApplication(exitEvent);

    // When a controller exists, it closes the exit event. Without one, the handle is closed here
    // only after a failed run.
    if (CUIImp* controller = CUIImp::PeekInstance())
        controller->CloseExitEvent();
    else if (result != 0)
        CloseHandle(exitEvent);
    // Runs after the controller is finished; a failure only asserts.
    EnableNamedObjectAtExit();
    OleUninitialize();
    return result;
}
