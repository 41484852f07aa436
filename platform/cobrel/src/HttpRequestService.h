// The HTTP request service: platform calls as form POSTs, answered on the service's threads.
#pragma once

#include <atl/atl.h>

#include "Cobrel/IHttpRequestService.h"
#include "WorkerPool.h"

namespace Cobrel {

// Request queues one job per call on this object's pool, so the sink is only ever called from a
// worker thread, never from the caller's.
class CHttpRequestService : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CHttpRequestService, &CLSID_HttpRequestService>,
                            public IHttpRequestService {
public:
    BEGIN_COM_MAP(CHttpRequestService)
        COM_INTERFACE_ENTRY_IID(IID_IHttpRequestService, IHttpRequestService)
    END_COM_MAP()

    CHttpRequestService();

    // Creating the object fails if libcurl cannot be initialized.
    HRESULT FinalConstruct();
    // Stops the pool: running jobs see the cancel flag, queued ones are destroyed unrun.
    void FinalRelease();

    STDMETHOD(Request)(BSTR callName, BSTR serviceName, BSTR ticket, BSTR url, IDataStruct* parameters,
                       IHttpRequestServiceCallback* sink, LONGLONG* requestId) override;

private:
    // Up to kMaxWorkers threads.
    WorkerPool m_workers;
};

}  // namespace Cobrel
