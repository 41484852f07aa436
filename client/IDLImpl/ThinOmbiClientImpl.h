// The library's one COM class: a thin entry per IThinOmbiClient method that checks its arguments
// and hands the work to the worker that owns it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <mutex>
#include <string>

#include <Cobrel/IHttpRequestService.h>
#include <atl/atl.h>
#include <base/thread.h>

#include "HttpRequestProcess.h"
#include "OmbiClientImpl/OmbiLogin.h"
#include "HttpServer/HttpServerHost.h"
#include "OmbiClientImpl/CreateSheetPlan.h"
#include "OmbiClientImpl/FindSheetPlan.h"
#include "OmbiClientImpl/GetExamList.h"
#include "OmbiClientImpl/OmbiUpdate.h"
#include "OmbiClientImpl/UploadGate.h"
#include "OmbiClient/IThinOmbiClient.h"

class COmbiDataUpload;
class COmbiPackFiles;

// Each method checks its arguments and hands the work to the worker that owns it.
class CThinOmbiClientImpl : public CComObjectRootEx<CComMultiThreadModel>,
                            public IThinOmbiClient,
                            public CComCoClass<CThinOmbiClientImpl, &CLSID_ITOmbiClient>,
                            public CHttpRequestProcess {
public:
    BEGIN_COM_MAP(CThinOmbiClientImpl)
        COM_INTERFACE_ENTRY_IID(IID_IThinOmbiClient, IThinOmbiClient)
    END_COM_MAP()

    CThinOmbiClientImpl();
    virtual ~CThinOmbiClientImpl();

    HRESULT FinalConstruct();

    // IThinOmbiClient
    HRESULT STDMETHODCALLTYPE Init() override;
    HRESULT STDMETHODCALLTYPE Uninit() override;
    HRESULT STDMETHODCALLTYPE RegisterCallback(IThinOmbiClientExt* sink) override;
    HRESULT STDMETHODCALLTYPE UnregisterCallback(IThinOmbiClientExt* sink) override;
    HRESULT STDMETHODCALLTYPE LoginOmbi(const char* loginName, const char* password) override;
    HRESULT STDMETHODCALLTYPE IsCurLoginOmbi() override;
    HRESULT STDMETHODCALLTYPE InitDataUpload() override;
    HRESULT STDMETHODCALLTYPE ConnectServer(const char* userId, const char* ticket, int* result) override;
    HRESULT STDMETHODCALLTYPE StartUpload(BSTR planId, IDataStruct** result) override;
    HRESULT STDMETHODCALLTYPE SetDataPath(const char* path) override;
    HRESULT STDMETHODCALLTYPE PackFiles(const char* reserved, const char** files, int count, char** zipPath) override;
    HRESULT STDMETHODCALLTYPE UploadFile(int channel, IGeneralArray* files, BSTR taskId, IDataStruct** result) override;
    HRESULT STDMETHODCALLTYPE StopUpload(BSTR taskId) override;
    HRESULT STDMETHODCALLTYPE ClearUploadFolder() override;
    HRESULT STDMETHODCALLTYPE DisconnectServer() override;
    HRESULT STDMETHODCALLTYPE UninitDataUpload() override;
    HRESULT STDMETHODCALLTYPE CheckUpdate() override;
    HRESULT STDMETHODCALLTYPE DownloadUpdate() override;
    HRESULT STDMETHODCALLTYPE CancelDownloadUpdate() override;
    HRESULT STDMETHODCALLTYPE CreateSheetPlan(BSTR ticket, BSTR name, int schoolId, int wayOfCheck, int examId) override;
    HRESULT STDMETHODCALLTYPE FindSheetPlan(BSTR ticket, int userId, int reserved) override;
    HRESULT STDMETHODCALLTYPE GetExamList(BSTR ticket, int schoolId, int wayOfCheck) override;
    HRESULT STDMETHODCALLTYPE StartHttpServer() override;
    HRESULT STDMETHODCALLTYPE Reserved() override;

    // CHttpRequestProcess
    HRESULT Process(BSTR module, BSTR action, IDataStruct* param, IDataStruct** result) override;

    // The upload channel that UploadFile uses for a channel number: 0 the first, 1 the second,
    // any other value the third; NULL when that channel does not exist.
    COmbiDataUpload* ChannelFor(int channel) const;

    // How long UninitDataUpload waits for the upload calls it cut short to leave the channels.
    static const DWORD kLeaveMilliseconds = 3000;

    // The data path, ending with "\" once set.
    const std::string& GetDataPath() const { return m_dataPath; }
    COmbiPackFiles* GetPacker() const;
    // NULL when the network library could not be bound.
    IHttpRequestService* GetHttpRequestService() const { return m_pHttpRequestService; }

    // Copies a zip path into a caller's buffer of OMBI_ZIP_PATH_BUFFER_SIZE bytes: as much as
    // fits, always terminated.
    static void CopyZipPath(const std::string& zipPath, char* buffer);

    // The local server's run on http_server_thread, until Uninit ends it.
    void RunHttpServer();

private:
    // Binds the network library's request service from the program's folder; a failure leaves
    // the service NULL and only the platform calls are affected.
    void LoadHttpRequestService();
    // Shuts the gate, cuts the channels short, waits for the calls inside them to leave and
    // deletes them (or, when one does not leave in time, lets them be). Holds m_channelsLock.
    void DeleteChannels();
    std::shared_ptr<COmbiPackFiles> Packer() const;

    std::string m_dataPath;
    base::Thread http_server_thread;
    COmbiLogin m_login;
    COmbiDataUpload* m_pOmbiUpload = nullptr;
    COmbiDataUpload* m_pOmbiUpload2 = nullptr;
    COmbiDataUpload* m_pOmbiUpload3 = nullptr;
    COmbiUpdate m_update;
    // A packing in progress keeps the packer it started with alive.
    mutable std::mutex m_packerLock;
    std::shared_ptr<COmbiPackFiles> m_pPackFiles;
    CCreateSheetPlan m_createSheetPlan;
    CFindSheetPlan m_findSheetPlan;
    CGetExamList m_getExamList;
    CHttpServerHost m_httpServer;
    CComPtr<IHttpRequestService> m_pHttpRequestService;
    // The upload calls inside the channels; open while the channels exist.
    CUploadGate m_gate;
    // InitDataUpload and UninitDataUpload one at a time.
    std::mutex m_channelsLock;
};
