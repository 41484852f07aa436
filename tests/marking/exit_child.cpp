// The marking client in a process of its own for the exit test, as the program runs it: the
// controller with its windows and the real client library against the simulator. It signs in,
// chooses the first exam and a scan folder, sends one sheet, then the sheet server stops answering
// (refusing connections, or accepting and staying silent, as the first argument says) while three
// more sheets are written. The test then closes it by its operation window or its exit event; the
// teacher answers the window's question about the pages not yet up with "确定".
// Removing the notification icon takes 4 s here, as with a busy notification area or a slow window
// system (Wine's X11 driver takes about 6 s to remove the icon and the window without a window
// manager).
// usage: marking_exit_child refuse|stall EXIT_EVENT_NAME READY_FILE
#include <winsock2.h>

#include <string>

#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>
#include <shellapi.h>
#include <soui/SProbe.h>

#include "HostWindows.h"
#include "LoopPump.h"
#include "OperationDlg/OperationDlg.h"
#include "ScanWriting.h"
#include "SimulatorControl.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TestFiles.h"
#include "UILog.h"
#include "UIImp.h"

namespace {

const char kPortsVariable[] = "MARKING_SIM_PORTS";
const DWORD kIconRemovalMs = 4000;

typedef BOOL(WINAPI* ShellNotifyIconFunction)(DWORD, PNOTIFYICONDATAW);
ShellNotifyIconFunction g_shellNotifyIcon = nullptr;

BOOL WINAPI SlowShellNotifyIcon(DWORD message, PNOTIFYICONDATAW data)
{
    if (message == NIM_DELETE)
        Sleep(kIconRemovalMs);
    return g_shellNotifyIcon(message, data);
}

// Points this program's import of module!function at the replacement; the original in *original.
bool ReplaceImport(const char* module, const char* function, void* replacement, void** original)
{
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), module) != 0)
            continue;
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) ||
                strcmp(reinterpret_cast<const char*>(
                           reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name),
                       function) != 0)
                continue;
            DWORD protection = 0;
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &protection);
            *original = reinterpret_cast<void*>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection, &protection);
            return true;
        }
    }
    return false;
}

// The teacher confirms every question at once.
class ConfirmingDialogs : public ISystemDialogs {
public:
    BOOL ShowOpenFileDialog(OPENFILENAMEW*) override { return FALSE; }
    bool BrowseForFolder(HWND, const std::wstring&, UINT, std::wstring*) override { return false; }
    int ShowMessageBox(HWND, const std::wstring&, const std::wstring&, UINT) override { return IDOK; }
    INT_PTR ShellExecuteFile(HWND, const std::wstring&, const std::wstring&, const std::wstring&, int) override
    {
        return 0;
    }
    bool StartProcess(const std::wstring&, DWORD, WORD) override { return false; }
};

COperationDlg* OperationWindow() { return static_cast<COperationDlg*>(FindHostWindow(L"dlg_Operation")); }

std::wstring Text(soui::SHostWnd* window, const wchar_t* name)
{
    soui::SWindow* control = window->FindChildByName(name);
    return control ? control->GetWindowText() : std::wstring();
}

bool Write(const std::wstring& folder, int firstPage, int pages)
{
    ScanJob job;
    job.folder = folder + L"\\";
    job.firstPage = firstPage;
    job.pages = pages;
    job.pagesPerMinute = 240;
    job.targetBytes = 60 * 1024;
    return WriteScanWhilePumping(job);
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 4)
        return 2;
    const std::wstring mode = argv[1];
    if (!ReplaceImport("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(&SlowShellNotifyIcon),
                       reinterpret_cast<void**>(&g_shellNotifyIcon)))
        return 11;
    SimulatorControl simulator(kPortsVariable);
    const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
    WriteFileBytes(ProgramFolder() + L"debugset.ini",
                   "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(simulator.Port("sheet")) +
                       "\r\nscanner_wait_time=3000\r\n[ombi]\r\napi_base=" + ports["api_base"].asString() +
                       "\r\nupdate_base=" + ports["update_base"].asString() +
                       "\r\nfile_server=" + ports["files_base"].asString() + "\r\n");
    InitLog(ProgramFolder());
    static ConfirmingDialogs dialogs;
    SetSystemDialogs(&dialogs);

    new base::AtExitManager();
    new base::MessageLoopForUI();
    CUIImp* controller = CUIImp::GetInstance();
    CUploadController& upload = controller->GetUploadController();
    if (controller->Init() != S_OK)
        return 3;
    HANDLE exitEvent = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!exitEvent)
        return 4;
    controller->SetExitEvent(exitEvent);

    // Signed in, the first exam and a new scan folder: the monitor watches it and a plan is made.
    if (controller->Login("teacher", "ombi1880") != S_OK ||
        !PumpLoopUntil([] { return OperationWindow() != nullptr; }, 60000))
        return 5;
    COperationDlg* window = OperationWindow();
    soui::SProbe::FireEvent(window, L"btn_link_scanner", soui::EVT_CMD);
    if (!PumpLoopUntil([&] { return !Text(window, L"edit_task_name").empty(); }, 30000))
        return 6;
    const std::wstring scanFolder = MakeTempFolder(L"marking_exit") + L"Ombi阅卷扫描目录";
    window->FindChildByName(L"link_scanner_create_mission")->SetWindowText(scanFolder);
    soui::SProbe::FireEvent(window, L"btn_choose_mission_ok", soui::EVT_CMD);
    soui::SProbe::FireEvent(window, L"btn_know_file_manage_tip", soui::EVT_CMD);
    if (!PumpLoopUntil([&] { return !upload.GetPlanId().empty() && FileExists(scanFolder); }, 30000))
        return 7;
    PumpLoop(500);

    if (!Write(scanFolder, 1, 2) || !PumpLoopUntil([&] { return upload.GetScanCounts().uploaded == 2; }, 30000))
        return 8;
    Json::Value knobs;
    if (mode == L"refuse") {
        knobs["sheet"]["refuse"] = true;
        simulator.SetKnobs(knobs);
        // Open connections go on; the outage closes them.
        simulator.Control("POST", "/sheet/drop");
    } else {
        knobs["sheet"]["reply_delay"] = 600;
        simulator.SetKnobs(knobs);
    }
    if (!Write(scanFolder, 3, 6))
        return 9;
    WriteFileBytes(argv[3], "ready");
    // The operation window's close or the hidden window's look at the exit event ends the process.
    PumpLoop(600000);
    return 10;
}
