// The download service: one URL into one local file, reported on the service's threads.
#pragma once

#include <atl/atl.h>

#include "Cobrel/IDownloadService.h"
#include "WorkerPool.h"

namespace Cobrel {

class CDownloadService : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CDownloadService, &CLSID_DownloadService>,
                         public IDownloadService {
public:
    BEGIN_COM_MAP(CDownloadService)
        COM_INTERFACE_ENTRY_IID(IID_IDownloadService, IDownloadService)
    END_COM_MAP()

    CDownloadService();

    HRESULT FinalConstruct();
    void FinalRelease();

    STDMETHOD(Download)(BSTR url, BSTR localPath, IDownloadServiceCallback* sink, LONGLONG* cookie) override;

private:
    WorkerPool m_workers;
};

}  // namespace Cobrel
