/*
 * Supplies the fakes and helpers that operation-window tests use. RecordingController stands in
 * for the program controller: it answers from fields the test sets and appends every call to a
 * list as a "name|arg|arg" line. Each instance also owns a settings file and a backup folder,
 * created in its constructor and removed in its destructor. OperationWindow builds a COperationDlg
 * on such a controller and links the two, so SelectExam and StartScan act back on the window. Its
 * helpers find controls by name, fire events or send real mouse messages, and then call
 * PumpMessages so the results are visible before the test checks them.
 */
#include "OperationTestSupport.h"

#include <atl/atl.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SProbe.h>
#include <soui/STabCtrl.h>

#include "TextEncoding.h"
#include "UIAdapter.h"

namespace {

// Puts "|" between the parts only, so {L"SelectExam", L"Math"} becomes "SelectExam|Math".
std::wstring Join(std::initializer_list<std::wstring> parts)
{
    std::wstring line;
    for (const std::wstring& part : parts) {
        if (!line.empty())
            line += L"|";
        line += part;
    }
    return line;
}

}  // namespace


RecordingController::RecordingController()
{
    // The counter and the process id together give each instance a settings file and a backup
    // folder that no other instance or test process shares.
    static int count = 0;
    ++count;
    TestDialogs().Reset();
    const std::string folder = WideToAnsi(ProgramFolder());
    const std::string path = folder + "SettingUIConf-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(count);
    // Removes a file left by an earlier run, so the store starts from only the record saved below.
    DeleteFileA(path.c_str());
    store.reset(new CSettingsStore(path));
    backupFolder = folder + "backup-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count);
    CreateDirectoryA(backupFolder.c_str(), nullptr);
    SettingValues values;
    values.backupFolder = backupFolder;
    // Saves every field for the account, so the window's settings load finds this backup folder.
    store->Save(account, &values, CSettingsStore::kAllFields);
}

RecordingController::~RecordingController()
{
    DeleteFileA(store->GetPath().c_str());
    const std::wstring folder = AnsiToWide(backupFolder);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // Only files directly inside the folder are deleted, which lets RemoveDirectoryA succeed when
    // the test made no subfolders.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(backupFolder.c_str());
}

bool RecordingController::UploadManualFiles(const std::vector<std::string>& paths)
{
    Record(L"UploadManualFiles|" + std::to_wstring(paths.size()));
    // Without a plan the paths are recorded as a call but not kept, and false is returned, as when
    // the program refuses them.
    if (hasPlan)
        uploadedFiles = paths;
    return hasPlan;
}

void RecordingController::ResetUpload(UploadReset scope)
{
    const wchar_t* names[] = {L"nothing", L"scan", L"manual"};
    // The scope's value indexes the names in the order nothing, scan, manual.
    Record(std::wstring(L"ResetUpload|") + names[static_cast<int>(scope)]);
}

std::vector<std::wstring> RecordingController::CallsNamed(const std::wstring& name) const
{
    std::vector<std::wstring> found;
    for (const std::wstring& call : calls)
        if (call == name || call.compare(0, name.size() + 1, name + L"|") == 0)
            found.push_back(call);
    return found;
}

HRESULT RecordingController::RequestExamList(int school, int checkMode)
{
    Record(Join({L"RequestExamList", std::to_wstring(school), std::to_wstring(checkMode)}));
    return S_OK;
}

HRESULT RecordingController::RequestCreatePlan(const std::wstring& planName, int school, int examId)
{
    Record(Join({L"RequestCreatePlan", planName, std::to_wstring(school), std::to_wstring(examId)}));
    return S_OK;
}

void RecordingController::SelectExam(const std::wstring& title)
{
    Record(Join({L"SelectExam", title}));
    // When a window is attached, the choice is passed back into it, as the program's controller
    // does.
    if (window)
        window->SetExamName(title);
}

void RecordingController::ShowExamItemTip(const std::wstring& text, int x, int y, int width)
{
    Record(Join({L"ShowExamItemTip", text, std::to_wstring(x), std::to_wstring(y), std::to_wstring(width)}));
    if (window)
        window->ShowNameTip(text, x, y, width);
}

void RecordingController::StartScan()
{
    Record(L"StartScan");
    // Shows the exam-choice page, the first page of a scan.
    if (window)
        window->ShowScannerPage(CScannerPanelManager::kPageChooseExam);
}

HRESULT RecordingController::StartMonitorFolder(const std::wstring& folder)
{
    Record(Join({L"StartMonitorFolder", folder}));
    return S_OK;
}

HRESULT RecordingController::SaveScanDirectory(const std::wstring& folder)
{
    Record(Join({L"SaveScanDirectory", folder}));
    return S_OK;
}

HRESULT RecordingController::CanCloseOperationWindow()
{
    Record(L"CanCloseOperationWindow");
    return canClose;
}

bool RecordingController::ReadGeneralSetting(const wchar_t* key, LONG* value)
{
    *value = 0;
    if (!settingsExist)
        return false;
    auto found = settings.find(key);
    if (found != settings.end())
        *value = found->second;
    return true;
}

HRESULT RecordingController::BrowseForFolder(HWND, std::wstring* folder)
{
    Record(L"BrowseForFolder");
    *folder = pickedFolder;
    // The empty string is still written out, and E_FAIL is how cancelling is reported.
    return pickedFolder.empty() ? E_FAIL : S_OK;
}

void InitWindowKit()
{
    // The initializer of a function-local static runs only once per process, even if several
    // windows are made.
    static const bool started = [] {
        CUIAdapter::GetInstance()->Init();
        return true;
    }();
    (void)started;
}

CComPtr<IGeneralArray> MakeExamArray(const std::vector<TestExam>& exams)
{
    CComPtr<IGeneralArray> array;
    QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&array));
    for (const TestExam& exam : exams) {
        CComPtr<IDataStruct> record;
        QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&record));
        // Each record carries only the "id" and "title" fields.
        record->SetInt(L"id", exam.id);
        record->SetString(L"title", exam.title.c_str());
        array->AddStruct(record);
    }
    return array;
}

OperationWindow::OperationWindow(RecordingController* controller)
{
    InitWindowKit();
    // The kit must be started before the dialog is constructed. The controller is given the window
    // so its calls can reach back into it.
    m_window.reset(new COperationDlg(controller));
    controller->window = m_window.get();
    // The account is set before LoadSettings so the settings read are those the controller saved
    // for that account.
    m_window->SetAccount(controller->account);
    m_window->LoadSettings();
    RECT rect = {0, 0, 598, 418};
    m_window->Create(nullptr, rect);
    // WM_INITDIALOG is sent by hand after Create. SW_SHOWNOACTIVATE shows the window without
    // taking focus from whatever is active.
    m_window->SendMessage(WM_INITDIALOG);
    m_window->ShowWindow(SW_SHOWNOACTIVATE);
    PumpMessages();
}

OperationWindow::~OperationWindow()
{
    // The test may already have closed the window.
    if (m_window->IsWindow())
        m_window->DestroyWindow();
    PumpMessages();
}

soui::SWindow* OperationWindow::Control(const std::wstring& name) const { return m_window->FindChildByName(name); }

bool OperationWindow::Visible(const std::wstring& name) const
{
    soui::SWindow* control = Control(name);
    return control && control->IsVisible(TRUE);
}

std::wstring OperationWindow::Text(const std::wstring& name) const
{
    soui::SWindow* control = Control(name);
    return control ? control->GetWindowText() : L"<missing>";
}

int OperationWindow::Page(const std::wstring& tabName) const
{
    soui::SWindow* tab = Control(tabName);
    // Returns -1 when the control is missing or is not a tab control.
    return tab && tab->IsClass(soui::STabCtrl::GetClassName()) ? static_cast<soui::STabCtrl*>(tab)->GetCurSel()
                                                              : -1;
}

void OperationWindow::Fire(const std::wstring& name, int eventId) const
{
    soui::SProbe::FireEvent(m_window.get(), name, eventId);
    PumpMessages();
}

void OperationWindow::ClickAt(const RECT& rect) const
{
    // Updates the layout first so the window's controls sit where the measured rectangles say.
    m_window->GetRoot()->UpdateLayout();
    // Aims at the centre of the rectangle. For example, {10, 20, 110, 60} gives the point (60,
    // 40).
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // The move comes before the press, so the control sees the hover before the click.
    m_window->SendMessage(WM_MOUSEMOVE, 0, point);
    m_window->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    m_window->SendMessage(WM_LBUTTONUP, 0, point);
    PumpMessages();
}

void OperationWindow::Screenshot(const std::wstring& name) const { ScreenshotHost(m_window.get(), name); }

bool OperationWindow::WaitForSizeCheck() const
{
    // Up to 1000 rounds of pumping plus a 10 ms sleep, about 10 s in all. Messages are pumped in
    // each round so the size check can report back.
    for (int i = 0; i < 1000 && m_window->IsMeasuringBackupFolder(); ++i) {
        PumpMessages();
        Sleep(10);
    }
    PumpMessages();
    return !m_window->IsMeasuringBackupFolder();
}

void ScreenshotHost(soui::SHostWnd* host, const std::wstring& name)
{
    const std::wstring folder = ProgramFolder() + L"screenshots";
    // Fails harmlessly once the folder exists, so each call can make it.
    CreateDirectoryW(folder.c_str(), nullptr);
    soui::SProbe::RenderToPng(host, folder + L"\\" + name + L".png");
}

void PumpMessages()
{
    MSG message;
    // Stops after 200 messages, so messages that keep reposting themselves cannot hold the caller
    // forever.
    for (int i = 0; i < 200 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
