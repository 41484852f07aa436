// The controller's ways into the upload controller (UploadController/): the sink's notifications
// of the upload, the operation window's scan start and the road's own start for tests. The upload
// itself, its threads and what the window shows of it are the upload controller's.
#include "UIImp.h"

// ---- the sink's notifications ------------------------------------------------------------------

HRESULT CUIImp::OnServerConnectNotify(int status) { return m_upload.OnServerConnectNotify(status); }

HRESULT CUIImp::OnUploadStartNotify(int status, BSTR taskId, BSTR url)
{
    return m_upload.OnUploadStartNotify(status, taskId, url);
}

HRESULT CUIImp::OnUploadFilesNotify(int errorCode, BSTR filePath)
{
    return m_upload.OnUploadFilesNotify(errorCode, filePath);
}

HRESULT CUIImp::OnUploadStopNotify(int code, BSTR text) { return m_upload.OnUploadStopNotify(code, text); }

// ---- the start of a scan -----------------------------------------------------------------------

HRESULT CUIImp::StartScan()
{
    m_scannerSourceSelecting = false;
    return m_upload.StartScan();
}

HRESULT CUIImp::InitUploadForTest(IThinOmbiClient* client, const std::string& machineId, const std::string& ticket)
{
    if (!client)
        return E_INVALIDARG;
    m_uiThreadId = GetCurrentThreadId();
    m_uiLoopProxy = base::MessageLoopProxy::current();
    if (!m_uiLoopProxy)
        return E_FAIL;
    if (!m_hWnd)
        CreateHiddenWindow();
    client->AddRef();
    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->Release();
    m_pPaperOmbiClient = client;
    m_session.SetMachineId(machineId);
    m_session.SetTicket(ticket);
    m_upload.SetClient(m_pPaperOmbiClient);
    SetSinkHandlers();
    m_pPaperOmbiClient->RegisterCallback(m_sink.GetInterface());
    StartWorkerThreads();
    m_upload.AttachScanMonitor();
    return 0;
}

