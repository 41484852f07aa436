/*
 * Implements the operation window's IOperationController by forwarding each call to one of four
 * places: the marking controller or the upload controller handed to the constructor, the window
 * itself for the exam name and its tip, or the CScannerMonitorController singleton for the scan
 * folder. Deployment addresses come from section "ombi" of the named settings object
 * "DebugSetImpl", looked up anew on every call. A missing object, a failed read or an empty value
 * falls back to the constant default. Strings go to the controllers as BSTR or wide C strings, and
 * web addresses come back as UTF-8.
 */
#include "OperationDlg/OperationControllerLink.h"

#include <shlobj.h>

#include <atl/atl.h>
#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "Settings/SettingsStore.h"
#include "SystemDialogs/SystemDialogs.h"
#include "TextEncoding.h"
#include "XLog.h"

namespace {
const wchar_t kDeploymentSection[] = L"ombi";
const wchar_t kFileServerKey[] = L"file_server";
const wchar_t kDefaultFileServer[] = L"http://127.0.0.1/";
const wchar_t kFolderPickerTitle[] = L"选择目录";
// The platform's static-content server (HTTPS), which holds the help page, and its main web page.
const wchar_t kStaticServerKey[] = L"static_server";
const wchar_t kDefaultStaticServer[] = L"https://localhost";
const wchar_t kHomePageKey[] = L"home_page";
const wchar_t kDefaultHomePage[] = L"http://localhost/";
const char kHelpPagePath[] = "/pages/help/help.html?class=how-to-arrangement-work";

// Looks the object up by name on each call and ignores the lookup's HRESULT, so callers test only
// the returned pointer.
CComPtr<IDebugSet> GetSettings()
{
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    return settings;
}

// Gives the value under key in section "ombi", or fallback when the object is missing, the read
// fails or the value is empty. The copy takes Length() characters rather than stopping at the
// first null.
std::wstring ReadDeploymentString(const wchar_t* key, const wchar_t* fallback)
{
    CComPtr<IDebugSet> settings = GetSettings();
    CComBSTR value;
    if (settings && SUCCEEDED(settings->GetString(kDeploymentSection, key, &value)) && value.Length() > 0)
        return std::wstring(value.m_str, value.Length());
    return fallback;
}

}  // namespace

// The controller fills an out parameter and its result is not checked, so the name stays empty
// unless the controller writes it.
std::wstring COperationControllerLink::GetUserName()
{
    std::wstring name;
    m_controller->GetUserName(name);
    return name;
}

// Works like GetUserName: the path stays empty unless the controller writes it.
std::wstring COperationControllerLink::GetPhotoPath()
{
    std::wstring photo;
    m_controller->GetPhotoPath(photo);
    return photo;
}

// schoolId stays 0 unless the controller writes it; OnInitDialog passes this value on to
// RequestExamList.
int COperationControllerLink::GetSchoolId()
{
    int schoolId = 0;
    m_controller->GetSchoolId(schoolId);
    return schoolId;
}

// Falls back to kDefaultFileServer, which already ends in "/" as the interface promises. A
// configured value is returned as it is, without that check.
std::wstring COperationControllerLink::GetFileServerBase()
{
    return ReadDeploymentString(kFileServerKey, kDefaultFileServer);
}

HRESULT COperationControllerLink::RequestExamList(int schoolId, int checkMode)
{
    return m_controller->RequestExamList(schoolId, checkMode);
}

HRESULT COperationControllerLink::RequestCreatePlan(const std::wstring& planName, int schoolId, int examId)
{
    // The controller takes a BSTR; the CComBSTR holds a copy for the length of the call and frees
    // it afterwards.
    CComBSTR name(planName.c_str());
    return m_controller->RequestCreatePlan(name, schoolId, examId);
}

// The exam choice and its tip go back to the window rather than to the controller.
void COperationControllerLink::SelectExam(const std::wstring& title) { m_window->SetExamName(title); }

void COperationControllerLink::ShowExamItemTip(const std::wstring& text, int x, int y, int width)
{
    m_window->ShowNameTip(text, x, y, width);
}

void COperationControllerLink::StartScan() { m_controller->StartScan(); }

HRESULT COperationControllerLink::StartMonitorFolder(const std::wstring& folder)
{
    return m_upload->StartMonitorFolder(folder.c_str());
}

void COperationControllerLink::ResetUpload(UploadReset scope) { m_upload->ResetUpload(scope); }
// The retry is only posted here, so it runs later on the upload side and not inside this call.
void COperationControllerLink::RetryFailedUploads() { m_upload->PostRetryFailedUploads(); }
void COperationControllerLink::BeginUploadScanned() { m_upload->BeginUploadScanned(); }
void COperationControllerLink::CancelScanResult() { m_upload->CancelScanResult(); }
void COperationControllerLink::RetryAllUploads() { m_upload->RetryAllUploads(); }
void COperationControllerLink::PrintQRCode() { m_controller->PrintQRCode(); }

std::wstring COperationControllerLink::GetScanDirectory()
{
    return CScannerMonitorController::GetInstance()->GetScanDirectory();
}

// The monitor's save returns nothing, so this always reports S_OK.
HRESULT COperationControllerLink::SaveScanDirectory(const std::wstring& folder)
{
    CScannerMonitorController::GetInstance()->SaveScanDirectory(folder);
    return S_OK;
}

void COperationControllerLink::StopMonitor() { CScannerMonitorController::GetInstance()->StopMonitor(); }
// Ending the scan now maps to the monitor's ForceScanEnd.
void COperationControllerLink::EndScanNow() { CScannerMonitorController::GetInstance()->ForceScanEnd(); }

HRESULT COperationControllerLink::CanCloseOperationWindow() { return m_controller->CanCloseOperationWindow(); }
void COperationControllerLink::ExitApplication() { m_controller->ExitApplication(); }

// value is cleared before any other step, so it reads 0 on every path. A missing object returns
// false, and a failed GetInt, such as a missing key, returns true with 0.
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

HRESULT COperationControllerLink::BrowseForFolder(HWND owner, std::wstring* folder)
{
    // Only file-system folders can be chosen, the picker has an edit box in the newer resizable
    // style, and the hint line suits the edit box.
    const UINT flags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_UAHINT;
    return GetSystemDialogs()->BrowseForFolder(owner, kFolderPickerTitle, flags, folder) ? S_OK : E_FAIL;
}

CSettingsStore* COperationControllerLink::GetSettingsStore() { return &CSettingsStore::GetInstance(); }

std::string COperationControllerLink::GetHelpPageUrl()
{
    std::wstring server = ReadDeploymentString(kStaticServerKey, kDefaultStaticServer);
    while (!server.empty() && server.back() == L'/')
        server.pop_back();
    return WideToUtf8(server) + kHelpPagePath;
}

// Unlike the help page, the home page address is passed on as configured, with no slash trimming.
std::string COperationControllerLink::GetHomePageUrl()
{
    return WideToUtf8(ReadDeploymentString(kHomePageKey, kDefaultHomePage));
}

std::string COperationControllerLink::GetPlanAccessUrl()
{
    return WideToUtf8(m_upload->GetPlanAccessUrl());
}

bool COperationControllerLink::UploadManualFiles(const std::vector<std::string>& paths)
{
    // Only kNoMarkingPlan maps to false; every other result of the upload controller is reported
    // as true.
    return m_upload->UploadManualFiles(paths) != IUploadController::kNoMarkingPlan;
}

void COperationControllerLink::ImportImageFolder(const std::wstring& folder)
{
    m_upload->ImportImageFolder(folder);
}

// This is the folder the monitor is watching now, which can differ from the saved
// GetScanDirectory.
std::wstring COperationControllerLink::GetMonitoredFolder() { return CScannerMonitorController::GetInstance()->GetFolder(); }
