// COperationDlg: the marking client's main window after the sign-in, a host window over the
// layout "XML_OPERATIONWND". From it the teacher starts a scan, follows the upload and sees its
// result; while it is open the program shows an icon in the notification area, and closing it
// ends the program. It is the upload controller's view (IUploadView). UI thread.
//
// The class is implemented across several files, one per concern:
//   OperationDlg.cpp          life cycle, message map, event dispatch, closing, information line
//   OperationDlgHome.cpp      header and home page, user-information box, notification icon
//   OperationDlgExam.cpp      the exam page: check mode, exam drop-down, scan folder, "下一步"
//   OperationDlgScanner.cpp   the scanning pages and the result page
//   OperationDlgUploadView.cpp what the upload controller shows through the window
//   OperationDlgTips.cpp      the name-tip window
//   OperationDlgPlans.cpp     the plan tip, the plan-name check and the boxes no road reaches yet
//   OperationDlgFolders.cpp   the settings window, the manual choice of pictures, web pages, and
//                             the backup folder's size check with its reminder
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <soui/SHostWnd.h>
#include <soui/SShellNotifyIcon.h>

#include <QuarneBase/IDataStruct.h>

#include "CleanFolderDlg/CleanFolderDlg.h"
#include "IMarkingController.h"
#include "OperationDlg/IOperationController.h"
#include "ImageImport/ImageFileLimits.h"
#include "PanelManager/ExamListAdapter.h"
#include "PanelManager/ScannerPanelManager.h"
#include "UploadController/IUploadController.h"
#include "UploadController/IUploadView.h"

// The notification icon's callback message.
#define WM_TRAY_ICON_NOTIFY 2125
// An XML document could not be fetched; wParam the reason.
#define WM_GET_XML_ERROR 3028
// The backup folder's size has been measured; lParam a new-allocated BackupFolderSize.
#define WM_BACKUP_FOLDER_SIZE 3029

class COperationDlg : public soui::SHostWnd, public IUploadView, private IExamListOwner {
public:
    // The pages of "tab_main".
    enum MainPage { kPageHome = 0, kPageScanner = 1, kPageResult = 2 };

    // The program's window: it reaches the rest of the program through its own link
    // (COperationControllerLink) to the controller and the upload controller handed in.
    COperationDlg(IMarkingController* markingController, IUploadController* uploadController);
    // A window with another way to the program (the tests' recording one).
    explicit COperationDlg(IOperationController* controller);
    ~COperationDlg() override;

    // The account the teacher typed at sign-in, in the ANSI code page: the key of its settings.
    void SetAccount(const std::string& account) { m_account = account; }
    const std::string& GetAccount() const { return m_account; }
    // Loads the settings of the account.
    HRESULT LoadSettings();
    CSettingDlg* GetSettingDlg() const { return m_settingDlg.get(); }
    CCleanFolderDlg* GetCleanFolderDlg() const { return m_cleanFolderDlg.get(); }

    // Operations of the controller (UI thread only).
    HRESULT SwitchMainTab(int page);
    HRESULT ShowScannerPage(int page);
    // IUploadView
    bool IsOpen() override;
    void RestoreWindow() override;
    HRESULT ShowMainTab(MainTab tab) override;
    HRESULT ShowScannerPage(ScannerPage page) override;
    HRESULT SetUploadCounters(int uploaded, int failed) override;
    HRESULT SetReceivedCount(int received) override;
    HRESULT ShowConnecting() override;
    HRESULT ShowConnectError() override;
    HRESULT ShowUploadResult(const std::wstring& text, int uploadedImageCount) override;
    // The result page's failure panel ("上传失败！" with "重新上传"), for pictures chosen by hand
    // that did not go up.
    HRESULT ShowUploadFailedResult() override;
    HRESULT ShowPlanError() override;
    HRESULT ShowMalformedFileTip(bool show) override;
    HRESULT ShowMonitorCancelButton(bool show) override;
    HRESULT HideConfirmUploadEndWindow() override;
    void ShowMessage(const std::wstring& text, const std::wstring& caption) override;
    void ShowToast(const std::wstring& text, const std::wstring& title) override;
    // The backup folder of the signed-in account's settings; safe on any thread.
    std::wstring GetBackupFolder() override;
    // The same in the ANSI code page.
    HRESULT GetScannerTempFolder(std::string& folder);
    HRESULT FillExamList(IGeneralArray* exams);
    void SetExamName(const std::wstring& title);
    void ShowNameTip(const std::wstring& text, int x, int y, int width);
    int GetExamListLeft() override;
    // Shows or hides a control by name (the controller's direct changes of a few controls).
    HRESULT ShowControl(LPCWSTR name, bool visible);

    CScannerPanelManager& GetScannerPanelManager() { return m_scannerPanel; }
    soui::SShellNotifyIcon& GetNotifyIcon() { return m_notifyIcon; }
    soui::SHostWnd* GetNameTipWindow() const { return m_nameTipWnd.get(); }
    int GetChosenExamIndex() const { return m_chosenExamIndex; }
    const std::wstring& GetChosenScanFolder() const { return m_chosenScanFolder; }
    CExamListAdapter* GetExamListAdapter() const { return m_examListAdapter; }

    // The tip over a plan of a plan list: name and creation time, at "x,y" with its arrow.
    HRESULT ShowPlanHoverTip(const std::wstring& name, const std::wstring& time, const std::wstring& tipPos,
                             const std::wstring& arrowPos);
    HRESULT HidePlanHoverTip();
    // "正在上传答题卡..." while uploading, else "正在扫描答题卡...".
    HRESULT SetUploadingTipText(bool uploading);
    HRESULT ShowCreatePlanError();
    // 0 when the name holds only CJK ideographs, ASCII letters, digits and "_"; else 1.
    static int CheckPlanName(const std::wstring& name);

    // The information line at the bottom, in the ANSI code page.
    void ShowInfoTip(const std::string& text);

    // The folder picker of the exam page: the chosen folder with "Ombi阅卷扫描目录" appended
    // unless its last component holds that name already.
    HRESULT ChooseScanFolder(std::wstring* folder);
    static std::wstring AppendScanFolderName(const std::wstring& chosen);

    // The plain folder picker: the chosen folder as it is.
    HRESULT ChooseFolder(std::wstring* folder);
    // "从其他目录导入图片": another folder's pictures into the watched scan folder.
    void OnImportImageFolder();

    // The settings window, made at its first opening.
    void ShowSettingsWindow();
    // The manual choice of pictures to upload.
    void OnSelectPictures();
    const ImageFileChoice& GetImageFileChoice() const { return m_imageChoice; }
    // Opens an http or https address (UTF-8) in the browser; anything else is refused.
    static bool OpenWebPage(const std::string& url);
    // Measures the backup folder away from the UI thread; the reminder follows when the folder
    // reached the account's limit. True when a measurement was started.
    bool CheckBackupFolderSize();
    bool IsMeasuringBackupFolder() const { return m_sizeThread != nullptr; }
    HRESULT ShowCleanFolderReminder(const std::wstring& text);
    // Adds the sizes of the files below folder (sub-folders included, links to other folders
    // not followed) to total. 1 when the folder cannot be searched; the walk stops early when
    // cancel becomes non-zero.
    static int GetFolderSize(const std::wstring& folder, unsigned long long* total,
                             volatile LONG* cancel = nullptr);
    // Whether the size check shows the reminder: MB = bytes / 1,000,000 against the threshold
    // text's leading number, and at least 7 days since a dismissal.
    static bool ShouldRemind(unsigned long long bytes, const std::wstring& threshold, int ignoreFlag,
                             long long ignoreTime, long long now);

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    BOOL OnFireEvent(soui::EventArgs* e) override;

    BOOL IsMsgHandled() const { return m_bMsgHandled; }
    void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }

private:
    // The settings and folder-cleaning windows, and the scan page's way to the scan folder.
    void MakeDialogs();
    // Life cycle and frame (OperationDlg.cpp).
    LRESULT OnInitDialog();
    void OnClose();
    void OnSize(UINT type);
    void OnCommand(UINT id);
    void OnKillFocus();
    bool DispatchFrameEvent(int eventId, const std::wstring& name);
    // A missing control is reported at line, the caller's __LINE__.
    template <class T>
    T* FindControl(LPCWSTR name, int line);

    // Header and home page (OperationDlgHome.cpp).
    void AddNotifyIcon();
    void InitHomePage();
    void ShowUserInfo();
    void HideUserInfo();

    // Exam page (OperationDlgExam.cpp).
    bool DispatchExamEvent(int eventId, const std::wstring& name);
    void OnCheckMode(int mode);
    void OnDropDown();
    void CloseDropDown();
    HRESULT OnNextStep();
    HRESULT CreatePlanFromExam();
    // The exam that the exam page shows: its id (0 when none is shown) and the check mode.
    struct ExamChoice {
        int examId = 0;
        int checkMode = 0;
        bool operator==(const ExamChoice& other) const
        {
            return examId == other.examId && checkMode == other.checkMode;
        }
    };
    ExamChoice ShownExam();
    // The marking plan last asked for is that of the exam shown.
    bool ShownExamHasPlan();
    void OnBrowseScanFolder();
    void ShowMainPageIfNot(int page);
    void SetSkin(LPCWSTR name, LPCWSTR skin);

    // Scanning and result pages (OperationDlgScanner.cpp).
    bool DispatchScannerEvent(int eventId, const std::wstring& name);
    void OnCancelTask(UploadReset scope);
    HRESULT OnConfirmScanFolder();
    void OnGoOnUpload();
    void OnReturnPlanPage();
    void OnScannerMonitorCancel();

    // Settings, pictures, web pages and the size check (OperationDlgFolders.cpp).
    void OnBackupFolderSize(LPARAM measured);
    void WaitForSizeThread();

    // Name-tip window (OperationDlgTips.cpp).
    HRESULT CreateNameTipWindow();
    void HideNameTip() override;

    // IExamListOwner
    void SetChosenExamIndex(int index) override { m_chosenExamIndex = index; }
    void SelectExam(const std::wstring& title) override;
    void ShowExamItemTip(const std::wstring& text, int x, int y, int width) override;
    void HideExamDropDown() override { CloseDropDown(); }
    RECT GetOwnerScreenRect() override;

    IOperationController* m_controller;
    std::unique_ptr<IOperationController> m_ownController;

    BOOL m_bMsgHandled = TRUE;
    bool m_layoutInited = false;
    soui::SShellNotifyIcon m_notifyIcon;
    // The last manual choice of pictures.
    ImageFileChoice m_imageChoice;
    std::unique_ptr<CSettingDlg> m_settingDlg;
    std::unique_ptr<CCleanFolderDlg> m_cleanFolderDlg;
    // The size check's thread while it runs, and its request to stop.
    HANDLE m_sizeThread = nullptr;
    volatile LONG m_cancelSize = 0;
    CScannerPanelManager m_scannerPanel;
    int m_chosenExamIndex = 0;
    // The exam whose marking plan was asked for last (id 0: none yet).
    ExamChoice m_planExam;
    // Owned by the list "lv_dropBox_examlist".
    CExamListAdapter* m_examListAdapter = nullptr;
    std::unique_ptr<soui::SHostWnd> m_nameTipWnd;
    std::wstring m_chosenScanFolder;
    std::string m_account;
};
