// The label client's entry: OLE, logging, the single-instance rule shared with the marking
// client's exit request, the command line, Winsock, and the framework that runs the main window.
#include <winsock2.h>
#include <windows.h>

#include <string>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>

#include "AssertOut.h"
#include "CommandLineMgr.h"
#include "FrameworkImp.h"
#include "TessvaneLog.h"

namespace {

const wchar_t kSourceName[] = L"Tessvane";
const wchar_t kFirstEventName[] = L"Tessvane-{5DC35108-76DA-4905-9B44-C35844CB74E4}";
// Set by the marking client on its way out; its prior existence means a label client runs.
const wchar_t kExitEventName[] = L"Tessvane-{97784311-5D09-4FBE-A775-3D27F56D42C4}";
// {CE468D16-AB30-4548-992C-691EA8971429}
const GUID kNamedObjectsAtExit = {0xce468d16, 0xab30, 0x4548, {0x99, 0x2c, 0x69, 0x1e, 0xa8, 0x97, 0x14, 0x29}};

bool IsValidHandle(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

// The program folder with its trailing backslash, freed on every way out.
class ProgramFolder {
public:
    ProgramFolder() { QuarneBase::GetAppDir(&m_folder); }
    const wchar_t* Get() const { return m_folder.m_str ? m_folder.m_str : L""; }

private:
    CComBSTR m_folder;
};

HRESULT EnableNamedObjectAtExit()
{
    const HRESULT result = QuarneBase::EnableNamedObject(L"", kNamedObjectsAtExit);
    if (FAILED(result))
        OMBI_ASSERT_OUT(kSourceName, L"EnableNamedObject", L"named objects not released");
    return result;
}

// The main dialog's result, or -1 when the framework did not start. The base library's at-exit
// manager and UI message loop live for the whole run: tasks posted to the UI thread run inside
// the kit's loop.
int RunApplication(HANDLE exitEvent)
{
    base::AtExitManager atExitManager;
    base::MessageLoopForUI loop;
    CFrameworkImp* framework = CFrameworkImp::GetInstance();
    int result = -1;
    if (SUCCEEDED(framework->Init(exitEvent)))
        result = framework->RunMainDialog();
    framework->Uninit();
    return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int)
{
    OleInitialize(nullptr);
    const ProgramFolder programFolder;
    InitLog(programFolder.Get());

    HANDLE firstEvent = CreateEventW(nullptr, FALSE, FALSE, kFirstEventName);
    if (!IsValidHandle(firstEvent)) {
        MessageBoxW(nullptr, L"创建关键数据失败", L"错误", MB_OK);
        return -3;
    }
    HANDLE exitEvent = CreateEventW(nullptr, FALSE, FALSE, kExitEventName);
    if (!IsValidHandle(exitEvent)) {
        MessageBoxW(nullptr, L"出现了严重错误", L"出现了严重错误", MB_OK);
        return -2;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        ExitProcess(0);

    CCommandLineMgr::GetInstance()->Parse(commandLine);

    WSADATA winsock = {};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0 || LOBYTE(winsock.wVersion) != 2 || HIBYTE(winsock.wVersion) != 2)
        return -1;

    const int result = RunApplication(exitEvent);

    CFrameworkImp::GetInstance()->CloseExitEvent();
    EnableNamedObjectAtExit();
    OleUninitialize();
    return result;
}
