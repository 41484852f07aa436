// The update check at start-up and the controller's side of the update window.
#include "UIImp.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <QuarneBase/INamedObjects.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "FileVersion.h"
#include "PathHelper.h"
#include "Update/SetupStaging.h"
#include "Update/SetupVerifier.h"
#include "UpgradeDlg/UpgradeDlg.h"
#include "XLog.h"
#include "AssertOut.h"

int CUIImp::GetLocalVersionNumber()
{
    unsigned short major = 0, minor = 0, build = 0, revision = 0;
    GetFileVersion(GetModulePath(), &major, &minor, &build, &revision);
    return major * 1000 + minor * 100 + build * 10 + revision;
}

bool CUIImp::CheckNeedUpgrade()
{
    const DWORD start = GetTickCount();
    const int localVersion = GetLocalVersionNumber();
    if (localVersion == 0)
        return false;

    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->CheckUpdate();
    else
        OMBI_ASSERT_OUT(L"UIImp", L"m_pPaperOmbiClient", L"no client object");

    const DWORD waited = m_versionEvent ? WaitForSingleObject(m_versionEvent, m_versionWaitMs) : WAIT_FAILED;
    XLog(64, L"获取服务器端版本耗时：%d 毫秒", static_cast<int>(GetTickCount() - start));

    const LONG serverVersion = InterlockedCompareExchange(&m_serverVersion, 0, 0);
    if (waited == WAIT_OBJECT_0 && serverVersion != 0)
        return serverVersion > localVersion;
    XLog(64, L"更新升级xml失败");
    return false;
}

HRESULT CUIImp::RequestServerVersion()
{
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(L"UIImp", L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    m_pPaperOmbiClient->CheckUpdate();
    return 0;
}

HRESULT CUIImp::OnServerVersion(int, int version, BSTR)
{
    InterlockedExchange(&m_serverVersion, version);
    if (m_versionEvent)
        SetEvent(m_versionEvent);
    return 0;
}

// Runs on the client library's download thread: the update window is only posted to, so this
// thread never waits for the UI thread.
HRESULT CUIImp::OnUpdateDownloadProgress(int state, int percent, BSTR path)
{
    HWND window = m_pUpgradeDlg ? m_pUpgradeDlg->m_hWnd : nullptr;
    if (state != 0) {
        if (window)
            ::PostMessageW(window, WM_COMMAND, 1, 0);
        return 0;
    }
    std::string utf8Path;
    QuarneBase::TransformWStringToUtf8String(path ? path : L"", utf8Path);
    char* block = new (std::nothrow) char[utf8Path.size() + 1];
    if (!block)
        return 0;
    memcpy(block, utf8Path.c_str(), utf8Path.size() + 1);
    if (!window || !::PostMessageW(window, WM_UPGRADE_PROGRESS, static_cast<WPARAM>(percent),
                                   reinterpret_cast<LPARAM>(block)))
        delete[] block;
    return 0;
}

void CUIImp::StartDownloadUpdate()
{
    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->DownloadUpdate();
}

void CUIImp::CancelDownloadUpdate()
{
    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->CancelDownloadUpdate();
}

namespace {

const wchar_t kDeploymentSection[] = L"ombi";
const wchar_t kPublisherKey[] = L"setup_publisher";
const wchar_t kRevocationKey[] = L"setup_revocation_check";
// The subject name of the certificate the setup program is signed with.
const wchar_t kDefaultPublisher[] = L"Quarne";

CSetupVerifier::Options ReadSetupCheckOptions()
{
    CSetupVerifier::Options options;
    options.publisher = kDefaultPublisher;
    CComPtr<IDebugSet> settings;
    QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings));
    if (!settings)
        return options;
    CComBSTR publisher;
    if (SUCCEEDED(settings->GetString(kDeploymentSection, kPublisherKey, &publisher)) && publisher.Length() > 0)
        options.publisher.assign(publisher.m_str, publisher.Length());
    LONG revocation = 0;
    if (SUCCEEDED(settings->GetInt(kDeploymentSection, kRevocationKey, &revocation)))
        options.checkRevocation = revocation != 0;
    return options;
}

// What the installer thread is handed: the verified setup program, still held open so that it
// cannot be replaced before it is started, and the window to tell when it cannot be started.
struct InstallerJob {
    std::wstring setupPath;
    HANDLE lockedFile = nullptr;
    HWND upgradeWindow = nullptr;
};

DWORD WINAPI InstallerThreadProc(LPVOID param)
{
    std::unique_ptr<InstallerJob> job(static_cast<InstallerJob*>(param));
    std::wstring commandLine = L"\"" + job->setupPath + L"\" /upgrade=1";
    std::vector<wchar_t> commandBuffer(commandLine.begin(), commandLine.end());
    commandBuffer.push_back(0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(job->setupPath.c_str(), commandBuffer.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    const DWORD error = started ? 0 : GetLastError();
    if (job->lockedFile)
        CloseHandle(job->lockedFile);
    if (!started) {
        // The teacher sees the failure and may retry or give up; the program goes on.
        XLog(64, L"启动安装程序失败：%s 错误码：%d", job->setupPath.c_str(), static_cast<int>(error));
        if (job->upgradeWindow)
            ::PostMessageW(job->upgradeWindow, WM_COMMAND, 1, 0);
        return 0;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    CUIImp* controller = CUIImp::GetInstance();
    controller->CloseExitEvent();
    controller->ExitApplication();
}

}  // namespace

// Nothing runs unless the setup program carries a good signature of the expected publisher; the
// file that is checked and started is the teacher's own copy, and it stays locked from the check
// until it has been started.
void CUIImp::InstallUpdate(std::string setupPath)
{
    CComBSTR widePath;
    QuarneBase::MultiByteToWideChar(CP_UTF8, setupPath.c_str(), &widePath);
    const std::wstring downloaded(widePath.m_str ? widePath.m_str : L"");

    // What is checked and started is a copy in the teacher's own folder, where no other account
    // can place anything beside it.
    DWORD copyError = 0;
    const std::wstring path = CopySetupToPrivateFolder(downloaded, &copyError);
    if (path.empty()) {
        XLog(64, L"复制安装程序失败：%s 错误码：%d", downloaded.c_str(), static_cast<int>(copyError));
        if (m_pUpgradeDlg && m_pUpgradeDlg->IsWindow())
            m_pUpgradeDlg->SendMessage(WM_COMMAND, 1, 0);
        return;
    }

    CSetupVerifier verifier;
    if (!verifier.Verify(path, ReadSetupCheckOptions())) {
        XLog(64, L"安装程序未通过验证：%s 结果：0x%08X 签名者：%s", path.c_str(),
             static_cast<unsigned>(verifier.GetResult()), verifier.GetSigner().c_str());
        if (m_pUpgradeDlg && m_pUpgradeDlg->IsWindow())
            m_pUpgradeDlg->SendMessage(WM_COMMAND, 1, 0);
        return;
    }
    XLog(64, L"安装程序通过验证：%s 签名者：%s", path.c_str(), verifier.GetSigner().c_str());
    StartInstallerThread(path, verifier.Detach());
}

bool CUIImp::StartInstallerThread(const std::wstring& setupPath, HANDLE lockedFile)
{
    std::unique_ptr<InstallerJob> job(new (std::nothrow) InstallerJob);
    if (!job) {
        CloseHandle(lockedFile);
        return false;
    }
    job->setupPath = setupPath;
    job->lockedFile = lockedFile;
    job->upgradeWindow = m_pUpgradeDlg && m_pUpgradeDlg->IsWindow() ? m_pUpgradeDlg->m_hWnd : nullptr;
    HANDLE thread = CreateThread(nullptr, 0, &InstallerThreadProc, job.get(), 0, nullptr);
    if (!thread) {
        XLog(64, L"启动安装线程失败：%d", static_cast<int>(GetLastError()));
        CloseHandle(lockedFile);
        if (job->upgradeWindow)
            ::PostMessageW(job->upgradeWindow, WM_COMMAND, 1, 0);
        return false;
    }
    job.release();
    CloseHandle(thread);
    return true;
}
