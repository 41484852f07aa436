// The sink's wiring to the controller's handlers, and the handlers that touch no window.
#include "UIImp.h"

void CUIImp::SetSinkHandlers()
{
    if (!m_sink.Get())
        return;
    m_sink->SetOnLogin(&CUIImp::OnLoginResult);
    m_sink->SetOnCreateSheetPlan(&CUIImp::OnCreatePlanResult);
    m_sink->SetOnFindSheetPlan(&CUIImp::OnFindPlansResult);
    m_sink->SetOnGetExamList(&CUIImp::OnExamListResult);
    m_sink->SetOnServerConnect(&CUIImp::OnServerConnectNotify);
    m_sink->SetOnUploadStart(&CUIImp::OnUploadStartNotify);
    m_sink->SetOnUploadFiles(&CUIImp::OnUploadFilesNotify);
    m_sink->SetOnUploadStop(&CUIImp::OnUploadStopNotify);
    m_sink->SetOnCheckUpdate(&CUIImp::OnServerVersion);
    m_sink->SetOnDownloadUpdate(&CUIImp::OnUpdateDownloadProgress);
    m_sink->SetOnHttpRequest(&CUIImp::OnLocalHttpRequest);
}

// Projector requests of the local server are accepted and ignored.
HRESULT CUIImp::OnLocalHttpRequest(int, BSTR, BSTR, IDataStruct*) { return 0; }
