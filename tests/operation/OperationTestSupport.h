// The operation window made in the test's own process against a controller that records what
// the window asks of it, and helpers to look into the window and to click its controls.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <atl/atl.h>
#include <soui/SWindow.h>

#include "OperationDlg/IOperationController.h"
#include "OperationDlg/OperationDlg.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "Settings/SettingsStore.h"

class RecordingController : public IOperationController {
public:
    // A settings file of its own ("SettingUIConf-<n>" in the test program's folder), with a
    // record for the account whose backup folder is an empty folder of its own.
    RecordingController();
    ~RecordingController() override;

    // Every call as one line: the operation's name and its arguments, separated by "|".
    std::vector<std::wstring> calls;
    std::vector<std::wstring> CallsNamed(const std::wstring& name) const;
    bool Called(const std::wstring& name) const { return !CallsNamed(name).empty(); }

    std::wstring userName = L"王老师";
    std::wstring photoPath = L"photo/teacher.png";
    int schoolId = 3;
    std::wstring scanDirectory = L"C:\\users\\teacher\\Desktop\\Ombi阅卷扫描目录";
    // The settings object: absent when false; keys missing from the map read 0.
    bool settingsExist = true;
    std::map<std::wstring, LONG> settings;
    // What the folder picker answers; empty: cancelled.
    std::wstring pickedFolder;
    HRESULT canClose = S_OK;

    std::wstring GetUserName() override { return userName; }
    std::wstring GetPhotoPath() override { return photoPath; }
    int GetSchoolId() override { return schoolId; }
    std::wstring GetFileServerBase() override { return L"http://127.0.0.1:9/"; }

    HRESULT RequestExamList(int schoolId, int checkMode) override;
    HRESULT RequestCreatePlan(const std::wstring& planName, int schoolId, int examId) override;
    void SelectExam(const std::wstring& title) override;
    void ShowExamItemTip(const std::wstring& text, int x, int y, int width) override;

    void StartScan() override;
    HRESULT StartMonitorFolder(const std::wstring& folder) override;
    void ResetUpload(UploadReset scope) override;
    void RetryFailedUploads() override { Record(L"RetryFailedUploads"); }
    void BeginUploadScanned() override { Record(L"BeginUploadScanned"); }
    void CancelScanResult() override { Record(L"CancelScanResult"); }
    void RetryAllUploads() override { Record(L"RetryAllUploads"); }
    void PrintQRCode() override { Record(L"PrintQRCode"); }

    std::wstring GetScanDirectory() override { return scanDirectory; }
    HRESULT SaveScanDirectory(const std::wstring& folder) override;
    void StopMonitor() override { Record(L"StopMonitor"); }
    void EndScanNow() override { Record(L"EndScanNow"); }

    HRESULT CanCloseOperationWindow() override;
    void ExitApplication() override { Record(L"ExitApplication"); }

    bool ReadGeneralSetting(const wchar_t* key, LONG* value) override;
    HRESULT BrowseForFolder(HWND owner, std::wstring* folder) override;

    CSettingsStore* GetSettingsStore() override { return store.get(); }
    std::string GetHelpPageUrl() override { return helpUrl; }
    std::string GetHomePageUrl() override { return homeUrl; }
    std::string GetPlanAccessUrl() override { return planUrl; }
    bool UploadManualFiles(const std::vector<std::string>& paths) override;
    void ImportImageFolder(const std::wstring& folder) override { Record(L"ImportImageFolder|" + folder); }
    std::wstring GetMonitoredFolder() override { return monitoredFolder; }

    // The account the window is made for (the key of its settings).
    std::string account = "teacher";
    std::unique_ptr<CSettingsStore> store;
    // A folder of the test program's folder that the test may fill; the account's backup folder.
    std::string backupFolder;
    std::string helpUrl = "https://static.test/pages/help/help.html?class=how-to-arrangement-work";
    std::string homeUrl = "http://www.test/";
    std::string planUrl = "http://www.test/plan/view.htm?id=7";
    std::wstring monitoredFolder = L"C:\\scan\\Ombi阅卷扫描目录";
    // The paths of the last UploadManualFiles that a plan took.
    std::vector<std::string> uploadedFiles;
    // Whether a marking plan is there to take the pictures chosen by hand.
    bool hasPlan = true;

    // Routes SelectExam and ShowExamItemTip back into the window, as the program does.
    COperationDlg* window = nullptr;

private:
    void Record(const std::wstring& line) { calls.push_back(line); }
};

// Starts GDI+ and the window kit with the program's resources, once per process.
void InitWindowKit();

// One exam record list for FillExamList: {id, title} pairs.
struct TestExam {
    int id;
    std::wstring title;
};
CComPtr<IGeneralArray> MakeExamArray(const std::vector<TestExam>& exams);

// An operation window, created and initialised as the controller does.
class OperationWindow {
public:
    explicit OperationWindow(RecordingController* controller);
    ~OperationWindow();

    COperationDlg* operator->() const { return m_window.get(); }
    COperationDlg* get() const { return m_window.get(); }

    soui::SWindow* Control(const std::wstring& name) const;
    bool Visible(const std::wstring& name) const;
    std::wstring Text(const std::wstring& name) const;
    // The page of a tab control.
    int Page(const std::wstring& tabName) const;
    // A click, a hover and a leave through the kit's events (as the probe fires them).
    void Fire(const std::wstring& name, int eventId) const;
    // A real left click at the middle of a control's rectangle.
    void ClickAt(const RECT& rect) const;
    // Renders the window into screenshots\<name>.png next to the test program.
    void Screenshot(const std::wstring& name) const;
    // Pumps messages until the backup folder's size check has ended (true) or 10 s passed.
    bool WaitForSizeCheck() const;

private:
    std::unique_ptr<COperationDlg> m_window;
};

// Runs the thread's pending messages.
void PumpMessages();
// Renders a host window into screenshots\<name>.png next to the test program.
void ScreenshotHost(soui::SHostWnd* host, const std::wstring& name);
