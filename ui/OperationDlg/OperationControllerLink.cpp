/*
 * Carries the operation window's requests to the rest of the program. Most methods forward to the
 * CUIImp or CScannerMonitorController singletons, and the window calls go back through m_window.
 * Settings come from the IDebugSet named object, read on each call, with built-in defaults when
 * the object is missing or the value is empty. Operations with no handler only log a line, and
 * CheckBackupFolderSize does nothing.
 */
#include "OperationDlg/OperationControllerLink.h"

#include <shlobj.h>

#include <atl/atl.h>
#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "UIImp.h"
#include "XLog.h"

namespace {
// The section and key of the file server setting; the default is used when the setting is absent
// or empty.
const wchar_t kDeploymentSection[] = L"ombi";
const wchar_t kFileServerKey[] = L"file_server";
const wchar_t kDefaultFileServer[] = L"http://127.0.0.1/";
const wchar_t kFolderPickerTitle[] = L"选择目录";

// The result of GetNamedObject is not checked; callers test the returned pointer for null instead.
CComPtr<IDebugSet> GetSettings()
{
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    return settings;
}

// Operations whose work lies outside this window and is not part of the program yet.
void LogUnavailable(const wchar_t* operation) { XLog(64, L"%s: not available", operation); }
}  // namespace

std::wstring COperationControllerLink::GetUserName()
{
    // The controller's return value is ignored; name starts empty.
    std::wstring name;
    CUIImp::GetInstance()->GetUserName(name);
    return name;
}

std::wstring COperationControllerLink::GetPhotoPath()
{
    std::wstring photo;
    CUIImp::GetInstance()->GetPhotoPath(photo);
    return photo;
}

int COperationControllerLink::GetSchoolId()
{
    // Stays 0 when the controller leaves the id unset.
    int schoolId = 0;
    CUIImp::GetInstance()->GetSchoolId(schoolId);
    return schoolId;
}

std::wstring COperationControllerLink::GetFileServerBase()
{
    CComPtr<IDebugSet> settings = GetSettings();
    CComBSTR value;
    if (settings && SUCCEEDED(settings->GetString(kDeploymentSection, kFileServerKey, &value)) && value.Length() > 0)
        return std::wstring(value.m_str, value.Length());
    return kDefaultFileServer;
}

HRESULT COperationControllerLink::RequestExamList(int schoolId, int checkMode)
{
    return CUIImp::GetInstance()->RequestExamList(schoolId, checkMode);
}

HRESULT COperationControllerLink::RequestCreatePlan(const std::wstring& planName, int schoolId, int examId)
{
    // Converted to a BSTR for the controller's interface.
    CComBSTR name(planName.c_str());
    return CUIImp::GetInstance()->RequestCreatePlan(name, schoolId, examId);
}

// Only the window's display changes; nothing is sent to the controller.
void COperationControllerLink::SelectExam(const std::wstring& title) { m_window->SetExamName(title); }

void COperationControllerLink::ShowExamItemTip(const std::wstring& text, int x, int y, int width)
{
    m_window->ShowNameTip(text, x, y, width);
}

void COperationControllerLink::StartScan() { CUIImp::GetInstance()->StartScan(); }

HRESULT COperationControllerLink::StartMonitorFolder(const std::wstring& folder)
{
    return CUIImp::GetInstance()->StartMonitorFolder(folder.c_str());
}

void COperationControllerLink::ResetUpload() { LogUnavailable(L"ResetUpload"); }
void COperationControllerLink::RetryFailedUploads() { CUIImp::GetInstance()->PostRetryFailedUploads(); }
void COperationControllerLink::BeginUploadScanned() { LogUnavailable(L"BeginUploadScanned"); }
void COperationControllerLink::CancelScanResult() { LogUnavailable(L"CancelScanResult"); }
void COperationControllerLink::RetryAllUploads() { LogUnavailable(L"RetryAllUploads"); }
void COperationControllerLink::PrintQRCode() { CUIImp::GetInstance()->PrintQRCode(); }

std::wstring COperationControllerLink::GetScanDirectory()
{
    return CScannerMonitorController::GetInstance()->GetScanDirectory();
}

HRESULT COperationControllerLink::SaveScanDirectory(const std::wstring& folder)
{
    // Always returns S_OK: the outcome of SaveScanDirectory is not reported.
    CScannerMonitorController::GetInstance()->SaveScanDirectory(folder);
    return S_OK;
}

void COperationControllerLink::StopMonitor() { CScannerMonitorController::GetInstance()->StopMonitor(); }
void COperationControllerLink::EndScanNow() { CScannerMonitorController::GetInstance()->ForceScanEnd(); }

HRESULT COperationControllerLink::CanCloseOperationWindow() { return CUIImp::GetInstance()->CanCloseOperationWindow(); }
void COperationControllerLink::ExitApplication() { CUIImp::GetInstance()->ExitApplication(); }

// Returns false only when the settings object is missing. A key that cannot be read still returns
// true with value 0, so callers cannot tell an unset key from a stored 0.
bool COperationControllerLink::ReadGeneralSetting(const wchar_t* key, LONG* value)
{
    *value = 0;
    CComPtr<IDebugSet> settings = GetSettings();
    if (!settings)
        return false;
    if (FAILED(settings->GetInt(L"general", key, value)))
        *value = 0;
    return true;
}

// Shows the shell folder picker with an edit box and the new dialog style. It returns E_FAIL on
// cancel or when the choice has no file-system path, and *folder is then left empty.
HRESULT COperationControllerLink::BrowseForFolder(HWND owner, std::wstring* folder)
{
    folder->clear();
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = kFolderPickerTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_UAHINT;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return E_FAIL;
    // MAX_PATH is the buffer size that SHGetPathFromIDListW expects.
    wchar_t path[MAX_PATH] = {};
    const BOOL read = SHGetPathFromIDListW(chosen, path);
    // The item list is freed before the result is checked, so it is released on both paths.
    CoTaskMemFree(chosen);
    if (!read || !path[0])
        return E_FAIL;
    *folder = path;
    return S_OK;
}

void COperationControllerLink::ShowSettingsWindow(HWND) { LogUnavailable(L"ShowSettingsWindow"); }
void COperationControllerLink::OpenHelpPage() { LogUnavailable(L"OpenHelpPage"); }
void COperationControllerLink::OpenHomePage() { LogUnavailable(L"OpenHomePage"); }
void COperationControllerLink::OpenPlanResultsPage() { LogUnavailable(L"OpenPlanResultsPage"); }
void COperationControllerLink::SelectPicturesToUpload() { LogUnavailable(L"SelectPicturesToUpload"); }
void COperationControllerLink::ImportImageFolder() { LogUnavailable(L"ImportImageFolder"); }
// Does nothing and, unlike the operations above, logs nothing.
void COperationControllerLink::CheckBackupFolderSize() {}
