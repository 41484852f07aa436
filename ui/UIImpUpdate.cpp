// The update check at start-up and the controller's side of the update window.
#include "UIImp.h"

#include <cstring>
#include <new>

#include <QuarneBase/QuarneBaseApi.h>

#include "FileVersion.h"
#include "PathHelper.h"
#include "UpgradeDlg/UpgradeDlg.h"
#include "XLog.h"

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
        QuarneBase::AssertOut(L"UIImp", 552, L"m_pPaperOmbiClient", L"no client object");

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
        QuarneBase::AssertOut(L"UIImp", 552, L"m_pPaperOmbiClient", L"no client object");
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

// The setup program is run only once its code signature has been verified; until that check is
// in place every downloaded setup program is refused and the update window shows the failure.
void CUIImp::InstallUpdate(std::string setupPath)
{
    CComBSTR widePath;
    QuarneBase::MultiByteToWideChar(CP_UTF8, setupPath.c_str(), &widePath);
    XLog(64, L"安装程序未通过验证：%s", widePath.m_str ? widePath.m_str : L"");
    if (m_pUpgradeDlg && m_pUpgradeDlg->IsWindow())
        m_pUpgradeDlg->SendMessage(WM_COMMAND, 1, 0);
}
