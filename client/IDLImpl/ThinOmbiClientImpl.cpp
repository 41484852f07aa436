#include "ThinOmbiClientImpl.h"

#include <string.h>
#include <wchar.h>

#include <new>
#include <vector>

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "CallbackCenter.h"
#include "ComBoundary.h"
#include "IDLImpl/HttpClient/HttpClient.h"
#include "XLog.h"
#include "OmbiClientImpl/OmbiDataUpload.h"
#include "OmbiClientImpl/OmbiPackFiles.h"
#include "PathHelper.h"
#include "StringHelper.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\ThinOmbiClientImpl";

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);

bool IsEmpty(const char* text)
{
    return !text || !*text;
}

// A failed call hands out nothing: a record handed out before the failure is taken back.
void TakeBack(IDataStruct** record)
{
    if (*record) {
        (*record)->Release();
        *record = nullptr;
    }
}

bool EqualsNoCase(BSTR text, const wchar_t* expected)
{
    return text && _wcsicmp(text, expected) == 0;
}

}  // namespace

CThinOmbiClientImpl::CThinOmbiClientImpl() : http_server_thread("http_server_thread") {}

// Channels and the packer are deleted by UninitDataUpload and Uninit; channels keep the object
// alive, so none can exist here.
CThinOmbiClientImpl::~CThinOmbiClientImpl() = default;

HRESULT CThinOmbiClientImpl::FinalConstruct()
{
    return ComBoundary(L"CThinOmbiClientImpl::FinalConstruct", E_FAIL, [&]() -> HRESULT {
        LoadHttpRequestService();
        return S_OK;
    });
}

void CThinOmbiClientImpl::LoadHttpRequestService()
{
    // The program's folder, not this library's.
    const std::string path = GetModuleDir() + "Cobrel.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    DWORD error = 0;
    if (!library) {
        error = GetLastError();
        XLog(64, L"加载模块失败，错误码：%d，路径：%hs", error, path.c_str());
    } else {
        auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
        CComPtr<IClassFactory> factory;
        if (!getClassObject) {
            error = GetLastError();
            XLog(64, L"加载procGetClassObject函数失败，错误码：%d", error);
        } else if (FAILED(getClassObject(CLSID_HttpRequestService, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory))) ||
                   !factory) {
            error = GetLastError();
            XLog(64, L"获取工厂类接口失败，错误码：%d", error);
        } else if (FAILED(factory->CreateInstance(nullptr, IID_IHttpRequestService,
                                                  reinterpret_cast<void**>(&m_pHttpRequestService))) ||
                   !m_pHttpRequestService) {
            m_pHttpRequestService.Release();
            error = GetLastError();
            XLog(64, L"创建实例失败，错误码：%d", error);
        }
        factory.Release();
        // The library stays loaded for the run once it serves; otherwise it goes again.
        if (!m_pHttpRequestService)
            FreeLibrary(library);
    }
    if (!m_pHttpRequestService) {
        OMBI_ASSERT_OUT(kSourceFile, L"m_pHttpRequestService", L"IHttpRequestService unavailable");
        XLog(64, L"创建IHttpRequestService接口失败，错误码：%d", error);
    }
}

HRESULT CThinOmbiClientImpl::Init()
{
    return ComBoundary(L"CThinOmbiClientImpl::Init", E_FAIL, [&]() -> HRESULT {
        if (!http_server_thread.IsRunning() && !http_server_thread.Start()) {
            OMBI_ASSERT_OUT(kSourceFile, L"http_server_thread.Start()", L"http_server_thread did not start");
            return E_FAIL;
        }
        m_httpServer.Open();
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::Uninit()
{
    return ComBoundary(L"CThinOmbiClientImpl::Uninit", E_FAIL, [&]() -> HRESULT {
        // The channels may hold the last references to this object.
        CComPtr<IThinOmbiClient> self(this);
        // Every upload call ends first: none may be packing or sending while the rest goes.
        UninitDataUpload();
        // The local server, once it runs, occupies the thread: it is ended first, and a run still
        // queued behind it returns at once.
        m_httpServer.End();
        if (http_server_thread.IsRunning())
            http_server_thread.Stop();
        std::shared_ptr<COmbiPackFiles> packer;
        {
            std::lock_guard<std::mutex> lock(m_packerLock);
            packer.swap(m_pPackFiles);
        }
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::RegisterCallback(IThinOmbiClientExt* sink)
{
    return ComBoundary(L"CThinOmbiClientImpl::RegisterCallback", E_FAIL, [&]() -> HRESULT {
        if (!sink) {
            OMBI_ASSERT_OUT(kSourceFile, L"sink", L"RegisterCallback: NULL sink");
            return E_INVALIDARG;
        }
        return CallbackCenter::GetInstance()->RegisterCallback(sink);
    });
}

HRESULT CThinOmbiClientImpl::UnregisterCallback(IThinOmbiClientExt* sink)
{
    return ComBoundary(L"CThinOmbiClientImpl::UnregisterCallback", E_FAIL, [&]() -> HRESULT {
        if (!sink) {
            OMBI_ASSERT_OUT(kSourceFile, L"sink", L"UnregisterCallback: NULL sink");
            return E_INVALIDARG;
        }
        return CallbackCenter::GetInstance()->UnregisterCallback(sink);
    });
}

HRESULT CThinOmbiClientImpl::LoginOmbi(const char* loginName, const char* password)
{
    return ComBoundary(L"CThinOmbiClientImpl::LoginOmbi", E_FAIL, [&]() -> HRESULT {
        if (!loginName || !password) {
            OMBI_ASSERT_OUT(kSourceFile, L"loginName && password", L"LoginOmbi: NULL argument");
            return E_FAIL;
        }
        if (m_dataPath.empty()) {
            OMBI_ASSERT_OUT(kSourceFile, L"!m_dataPath.empty()", L"LoginOmbi before SetDataPath");
            return E_FAIL;
        }
        CComBSTR name;
        name.Attach(Utf8ToBstr(loginName));
        XLog(32, L"CThinOmbiClientImpl::LoginOmbi LoginName: %s", name ? static_cast<const wchar_t*>(name) : L"");
        // The outcome arrives later through IThinOmbiClientExt::OnLogin.
        return m_login.Login(loginName, password) ? S_OK : E_FAIL;
    });
}

HRESULT CThinOmbiClientImpl::IsCurLoginOmbi()
{
    XLog(32, L"CThinOmbiClientImpl::IsCurLoginOmbi");
    return S_OK;
}

HRESULT CThinOmbiClientImpl::InitDataUpload()
{
    return ComBoundary(L"CThinOmbiClientImpl::InitDataUpload", E_FAIL, [&]() -> HRESULT {
        CComPtr<IThinOmbiClient> self(this);
        std::lock_guard<std::mutex> lock(m_channelsLock);
        DeleteChannels();
        try {
            m_pOmbiUpload = new COmbiDataUpload(this);
            m_pOmbiUpload2 = new COmbiDataUpload(this);
            m_pOmbiUpload3 = new COmbiDataUpload(this);
        } catch (...) {
            // The channels made so far hold references to this object: none may stay.
            DeleteChannels();
            throw;
        }
        m_gate.Open();
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::ConnectServer(const char* userId, const char* ticket, int* result)
{
    return ComBoundary(L"CThinOmbiClientImpl::ConnectServer", E_FAIL, [&]() -> HRESULT {
        const CUploadGate::Pass pass(m_gate);
        COmbiDataUpload* const channels[] = {pass ? m_pOmbiUpload : nullptr, pass ? m_pOmbiUpload2 : nullptr,
                                             pass ? m_pOmbiUpload3 : nullptr};
        if (!channels[0] || !channels[1] || !channels[2]) {
            OMBI_ASSERT_OUT(kSourceFile, L"m_pOmbiUpload && m_pOmbiUpload2 && m_pOmbiUpload3", L"ConnectServer before InitDataUpload");
            return E_FAIL;
        }
        if (!result) {
            OMBI_ASSERT_OUT(kSourceFile, L"result", L"ConnectServer: NULL result");
            return E_INVALIDARG;
        }
        if (IsEmpty(userId) || IsEmpty(ticket)) {
            XLog(64, L"用户ID或者ticket为空，调用ConnectServer失败");
            return E_FAIL;
        }
        // Each upload thread connects before each item, so this call must never wait for another
        // thread's work. While any channel is connected the server is reachable and the call is done:
        // a closed channel connects at the start of its own next step. Otherwise each channel that no
        // other thread is using runs its connect step; a channel in use is left to the step in
        // progress. The result: 0 when a channel is connected, 1 when none is.
        bool connected = false;
        for (COmbiDataUpload* channel : channels) {
            channel->SetCredentials(userId, ticket);
            connected = connected || channel->IsConnected();
        }
        if (!connected) {
            for (COmbiDataUpload* channel : channels) {
                int outcome = 1;
                if (channel->TryConnectServer(userId, ticket, &outcome) && outcome == 0)
                    connected = true;
            }
        }
        *result = connected ? 0 : 1;
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::StartUpload(BSTR planId, IDataStruct** result)
{
    return ComBoundary(L"CThinOmbiClientImpl::StartUpload", E_FAIL, [&]() -> HRESULT {
        // What the caller's pointer holds on entry is not ours: it is neither read nor released.
        if (!result) {
            OMBI_ASSERT_OUT(kSourceFile, L"result", L"StartUpload: NULL result");
            return E_POINTER;
        }
        *result = nullptr;
        const CUploadGate::Pass pass(m_gate);
        COmbiDataUpload* const upload = pass ? m_pOmbiUpload : nullptr;
        if (!upload) {
            OMBI_ASSERT_OUT(kSourceFile, L"m_pOmbiUpload", L"StartUpload before InitDataUpload");
            return E_FAIL;
        }
        try {
            upload->StartUploadWithRetry(planId, result);
        } catch (...) {
            TakeBack(result);
            throw;
        }
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::SetDataPath(const char* path)
{
    return ComBoundary(L"CThinOmbiClientImpl::SetDataPath", E_FAIL, [&]() -> HRESULT {
        if (!path) {
            OMBI_ASSERT_OUT(kSourceFile, L"path", L"SetDataPath: NULL path");
            return E_FAIL;
        }
        std::string dataPath(path);
        if (dataPath.empty() || dataPath.back() != '\\')
            dataPath += '\\';
        // The packer appends its folder to the path exactly as it was passed in.
        std::shared_ptr<COmbiPackFiles> packer = std::make_shared<COmbiPackFiles>(path);
        m_dataPath.swap(dataPath);
        std::lock_guard<std::mutex> lock(m_packerLock);
        m_pPackFiles.swap(packer);
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::PackFiles(const char* reserved, const char** files, int count, char** zipPath)
{
    return ComBoundary(L"CThinOmbiClientImpl::PackFiles", E_FAIL, [&]() -> HRESULT {
        (void)reserved;
        const std::shared_ptr<COmbiPackFiles> packer = Packer();
        if (!packer)
            return S_FALSE;
        if (!zipPath || !*zipPath) {
            OMBI_ASSERT_OUT(kSourceFile, L"zipPath && *zipPath", L"PackFiles: NULL buffer");
            return E_POINTER;
        }
        if (count < 0 || (count > 0 && !files)) {
            OMBI_ASSERT_OUT(kSourceFile, L"files && count >= 0", L"PackFiles: no file list");
            return E_INVALIDARG;
        }
        std::vector<std::string> list;
        for (int index = 0; index < count; ++index)
            list.push_back(files[index] ? files[index] : "");
        bool complete = false;
        const std::string packed = packer->Pack(list, &complete);
        if (!complete) {
            // A zip that misses an image must not be sent as if it held the pair.
            if (!packed.empty())
                DeleteFileA(packed.c_str());
            CopyZipPath(std::string(), *zipPath);
            return E_FAIL;
        }
        CopyZipPath(packed, *zipPath);
        return S_OK;
    });
}

void CThinOmbiClientImpl::CopyZipPath(const std::string& zipPath, char* buffer)
{
    const size_t count = zipPath.size() < OMBI_ZIP_PATH_BUFFER_SIZE ? zipPath.size() : OMBI_ZIP_PATH_BUFFER_SIZE - 1;
    memcpy(buffer, zipPath.data(), count);
    buffer[count] = '\0';
}

std::shared_ptr<COmbiPackFiles> CThinOmbiClientImpl::Packer() const
{
    std::lock_guard<std::mutex> lock(m_packerLock);
    return m_pPackFiles;
}

COmbiPackFiles* CThinOmbiClientImpl::GetPacker() const
{
    return Packer().get();
}

COmbiDataUpload* CThinOmbiClientImpl::ChannelFor(int channel) const
{
    switch (channel) {
    case 0:
        return m_pOmbiUpload;
    case 1:
        return m_pOmbiUpload2;
    default:
        return m_pOmbiUpload3;
    }
}

HRESULT CThinOmbiClientImpl::UploadFile(int channel, IGeneralArray* files, BSTR taskId, IDataStruct** result)
{
    return ComBoundary(L"CThinOmbiClientImpl::UploadFile", E_FAIL, [&]() -> HRESULT {
        // What the caller's pointer holds on entry is not ours: it is neither read nor released.
        if (result)
            *result = nullptr;
        if (!files || !taskId || !result) {
            OMBI_ASSERT_OUT(kSourceFile, L"files && taskId && result", L"UploadFile: NULL argument");
            return E_INVALIDARG;
        }
        ULONG count = 0;
        if (FAILED(files->GetCount(&count)) || count == 0) {
            OMBI_ASSERT_OUT(kSourceFile, L"count > 0", L"UploadFile: no files");
            return E_FAIL;
        }
        std::vector<std::string> paths;
        for (ULONG index = 0; index < count; ++index) {
            CComBSTR file;
            HRESULT hr = files->GetString(index, &file);
            std::string path;
            if (SUCCEEDED(hr))
                hr = QuarneBase::Wchar_tToString(file ? static_cast<const wchar_t*>(file) : L"", path);
            if (FAILED(hr)) {
                OMBI_ASSERT_OUT(kSourceFile, L"GetString", L"UploadFile: a file is not a usable path");
                return hr;
            }
            paths.push_back(path);
        }
        const std::string task = WideToUtf8(taskId);
        const CUploadGate::Pass pass(m_gate);
        COmbiDataUpload* upload = pass ? ChannelFor(channel) : nullptr;
        if (!upload)
            return S_OK;
        try {
            upload->UploadFile(task, paths, result);
        } catch (...) {
            TakeBack(result);
            throw;
        }
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::StopUpload(BSTR taskId)
{
    return ComBoundary(L"CThinOmbiClientImpl::StopUpload", E_FAIL, [&]() -> HRESULT {
        const CUploadGate::Pass pass(m_gate);
        if (!pass || !m_pOmbiUpload || !taskId) {
            OMBI_ASSERT_OUT(kSourceFile, L"m_pOmbiUpload && taskId", L"StopUpload: no channel or NULL task id");
            return E_INVALIDARG;
        }
        const std::string task = WideToUtf8(taskId);
        for (COmbiDataUpload* upload : {m_pOmbiUpload, m_pOmbiUpload2, m_pOmbiUpload3}) {
            if (upload)
                upload->StopUpload(task);
        }
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::ClearUploadFolder()
{
    return ComBoundary(L"CThinOmbiClientImpl::ClearUploadFolder", E_FAIL, [&]() -> HRESULT {
        const std::shared_ptr<COmbiPackFiles> packer = Packer();
        if (!packer) {
            OMBI_ASSERT_OUT(kSourceFile, L"m_pPackFiles", L"ClearUploadFolder before SetDataPath");
            return E_FAIL;
        }
        packer->ClearFolder();
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::DisconnectServer()
{
    return ComBoundary(L"CThinOmbiClientImpl::DisconnectServer", E_FAIL, [&]() -> HRESULT {
        // A channel in use is closed at the start of its next step: nobody waits here.
        const CUploadGate::Pass pass(m_gate);
        if (!pass || !m_pOmbiUpload) {
            OMBI_ASSERT_OUT(kSourceFile, L"m_pOmbiUpload", L"DisconnectServer before InitDataUpload");
            return E_FAIL;
        }
        for (COmbiDataUpload* upload : {m_pOmbiUpload, m_pOmbiUpload2, m_pOmbiUpload3}) {
            if (upload)
                upload->Close();
        }
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::UninitDataUpload()
{
    return ComBoundary(L"CThinOmbiClientImpl::UninitDataUpload", E_FAIL, [&]() -> HRESULT {
        // Deleting the channels may release the last references to this object: it goes, if it
        // must, only when this call returns.
        CComPtr<IThinOmbiClient> self(this);
        std::lock_guard<std::mutex> lock(m_channelsLock);
        DeleteChannels();
        return S_OK;
    });
}

void CThinOmbiClientImpl::DeleteChannels()
{
    XLog(64, L"反初始化数据上传组件");
    struct Channel {
        COmbiDataUpload** upload;
        const wchar_t* text;
    };
    const Channel channels[] = {
        {&m_pOmbiUpload, L"反初始化数据上传组件2"},
        {&m_pOmbiUpload2, L"反初始化数据上传组件22"},
        {&m_pOmbiUpload3, L"反初始化数据上传组件33"},
    };
    // No call comes in any more; the calls inside are cut short (a connect, send or receive in
    // progress ends within a fraction of a second, a pause at once) and leave.
    m_gate.Shut();
    COmbiDataUpload* doomed[3] = {};
    for (int index = 0; index < 3; ++index) {
        doomed[index] = *channels[index].upload;
        if (doomed[index])
            doomed[index]->Abort();
    }
    const bool left = m_gate.WaitUntilEmpty(kLeaveMilliseconds);
    for (const Channel& channel : channels)
        *channel.upload = nullptr;
    if (!left) {
        // A call that does not leave still uses its channel: the channels are let be rather than
        // deleted under it.
        XLog(64, L"上传通道仍在使用中，%d毫秒后未退出，不删除上传通道", static_cast<int>(kLeaveMilliseconds));
        return;
    }
    for (int index = 0; index < 3; ++index) {
        if (!doomed[index])
            continue;
        XLog(64, channels[index].text);
        doomed[index]->Close();
    }
    for (COmbiDataUpload* upload : doomed)
        delete upload;
}

HRESULT CThinOmbiClientImpl::CheckUpdate()
{
    return ComBoundary(L"CThinOmbiClientImpl::CheckUpdate", E_FAIL, [&]() -> HRESULT {
        // Without a data path there is no work folder; the check then reports no update.
        if (!m_dataPath.empty())
            m_update.PreparePaths(m_dataPath);
        m_update.CheckUpdate();
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::DownloadUpdate()
{
    return ComBoundary(L"CThinOmbiClientImpl::DownloadUpdate", E_FAIL, [&]() -> HRESULT {
        if (!m_dataPath.empty())
            m_update.PreparePaths(m_dataPath);
        m_update.DownloadSetup();
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::CancelDownloadUpdate()
{
    return ComBoundary(L"CThinOmbiClientImpl::CancelDownloadUpdate", E_FAIL, [&]() -> HRESULT {
        // Downloads cannot be cancelled once started; the call only asks.
        if (CHttpClient* client = CHttpClient::GetInstance())
            client->CancelDownload();
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::CreateSheetPlan(BSTR ticket, BSTR name, int schoolId, int wayOfCheck, int examId)
{
    return ComBoundary(L"CThinOmbiClientImpl::CreateSheetPlan", E_FAIL, [&]() -> HRESULT {
        m_createSheetPlan.Request(m_pHttpRequestService, ticket, name, schoolId, wayOfCheck, examId);
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::FindSheetPlan(BSTR ticket, int userId, int reserved)
{
    return ComBoundary(L"CThinOmbiClientImpl::FindSheetPlan", E_FAIL, [&]() -> HRESULT {
        (void)reserved;
        m_findSheetPlan.Request(m_pHttpRequestService, ticket, userId);
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::GetExamList(BSTR ticket, int schoolId, int wayOfCheck)
{
    return ComBoundary(L"CThinOmbiClientImpl::GetExamList", E_FAIL, [&]() -> HRESULT {
        m_getExamList.Request(m_pHttpRequestService, ticket, schoolId, wayOfCheck);
        return S_OK;
    });
}

HRESULT CThinOmbiClientImpl::StartHttpServer()
{
    return ComBoundary(L"CThinOmbiClientImpl::StartHttpServer", E_FAIL, [&]() -> HRESULT {
        // Without Init the thread has no message loop to take the server's task.
        if (!http_server_thread.IsRunning()) {
            OMBI_ASSERT_OUT(kSourceFile, L"http_server_thread.IsRunning()", L"StartHttpServer before Init");
            return E_FAIL;
        }
        // The task holds a reference to this object while it is queued or running.
        base::MessageLoop* loop = http_server_thread.message_loop();
        if (!loop || !loop->PostTask(base::NewRunnableMethod(this, &CThinOmbiClientImpl::RunHttpServer))) {
            OMBI_ASSERT_OUT(kSourceFile, L"PostTask", L"StartHttpServer: http_server_thread takes no task");
            return E_FAIL;
        }
        return S_OK;
    });
}

void CThinOmbiClientImpl::RunHttpServer()
{
    m_httpServer.Run(this);
}

HRESULT CThinOmbiClientImpl::Reserved()
{
    return S_OK;
}

HRESULT CThinOmbiClientImpl::Process(BSTR module, BSTR action, IDataStruct* param, IDataStruct** result)
{
    return ComBoundary(L"CThinOmbiClientImpl::Process", E_FAIL, [&]() -> HRESULT {
        if (EqualsNoCase(module, L"projector")) {
            if (EqualsNoCase(action, L"start")) {
                CComPtr<IDataStruct> answer;
                CComPtr<IDataStruct> data;
                HRESULT hr = QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct,
                                                            reinterpret_cast<void**>(&answer));
                if (SUCCEEDED(hr))
                    hr = QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct,
                                                        reinterpret_cast<void**>(&data));
                if (FAILED(hr))
                    return hr;
                answer->SetInt(L"error", 0);
                answer->SetString(L"message", L"ok");
                answer->SetStruct(L"data", data);
                if (!result) {
                    OMBI_ASSERT_OUT(kSourceFile, L"result", L"Process: NULL result");
                    return E_POINTER;
                }
                *result = answer.Detach();
            } else if (EqualsNoCase(action, L"stop")) {
                if (result)
                    *result = nullptr;
            } else {
                OMBI_ASSERT_OUT(kSourceFile, L"action", L"Process: unknown projector action");
                if (result)
                    *result = nullptr;
            }
        } else if (result) {
            *result = nullptr;
        }
        CallbackCenter::GetInstance()->FireHttpRequest(module, action, param);
        return S_OK;
    });
}
