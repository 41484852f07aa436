// The client library's COM interfaces: IThinOmbiClient, which the library implements, and
// IThinOmbiClientExt, the callback sink that its caller implements and registers.
//
// The library is bound without the registry: load OmbiClient.dll, call its exported
// DllGetClassObject for CLSID_ITOmbiClient and IID_IClassFactory, and create one object for
// IThinOmbiClient.
//
// Text: the account, password, user id and ticket arguments are UTF-8; the data path and file
// paths are in the ANSI code page. What a call hands out through an out parameter belongs to the
// receiver; what is passed into a call or a callback is only borrowed for its duration.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <QuarneBase/IDataStruct.h>

// Size of the buffer that IThinOmbiClient::PackFiles writes the zip path into.
#define OMBI_ZIP_PATH_BUFFER_SIZE 512

// Asynchronous results of the client library. Each call arrives on the thread that produced the
// result; its return value is ignored. BSTRs and records are borrowed for the call only.
struct IThinOmbiClientExt : public IUnknown {
    // Never called.
    virtual HRESULT STDMETHODCALLTYPE OnReservedA(LONG_PTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnReservedB(LONG_PTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnReservedC(LONG_PTR value) = 0;
    // The outcome of LoginOmbi.
    virtual HRESULT STDMETHODCALLTYPE OnLogin(IDataStruct* result) = 0;
    // Never called.
    virtual HRESULT STDMETHODCALLTYPE OnReservedD(LONG_PTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnCreateSheetPlan(IDataStruct* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnFindSheetPlan(IDataStruct* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnGetExamList(IDataStruct* result) = 0;
    // Never called.
    virtual HRESULT STDMETHODCALLTYPE on_server_connect(int status) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUploadStart(int status, BSTR taskId, BSTR url) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUploadFiles(int errorCode, BSTR filePath) = 0;
    // Once per upload channel, inside StopUpload: 0 stop acknowledged, 5 network failure,
    // 3 invalid package.
    virtual HRESULT STDMETHODCALLTYPE OnUploadStop(int code, BSTR text) = 0;
    // State 7 when a newer version is available, else 0.
    virtual HRESULT STDMETHODCALLTYPE OnCheckUpdate(int state, int version, BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDownloadUpdate(int state, int percent, BSTR path) = 0;
    // A request to the local HTTP server; the first argument is always 0.
    virtual HRESULT STDMETHODCALLTYPE OnHttpRequest(int reserved, BSTR module, BSTR action, IDataStruct* param) = 0;
};

struct IThinOmbiClient : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Init() = 0;
    virtual HRESULT STDMETHODCALLTYPE Uninit() = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterCallback(IThinOmbiClientExt* sink) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterCallback(IThinOmbiClientExt* sink) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoginOmbi(const char* loginName, const char* password) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCurLoginOmbi() = 0;
    virtual HRESULT STDMETHODCALLTYPE InitDataUpload() = 0;
    // *result: 0 connected, 1 not.
    virtual HRESULT STDMETHODCALLTYPE ConnectServer(const char* userId, const char* ticket, int* result) = 0;
    // *result: {errorCode 0, taskId, url} or {errorCode 1}.
    virtual HRESULT STDMETHODCALLTYPE StartUpload(BSTR planId, IDataStruct** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDataPath(const char* path) = 0;
    // *zipPath points to a buffer of OMBI_ZIP_PATH_BUFFER_SIZE bytes. S_FALSE before SetDataPath.
    virtual HRESULT STDMETHODCALLTYPE PackFiles(const char* reserved, const char** files, int count, char** zipPath) = 0;
    // Channel 0, 1 or 2; *result: {filePath, errorCode}.
    virtual HRESULT STDMETHODCALLTYPE UploadFile(int channel, IGeneralArray* files, BSTR taskId, IDataStruct** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopUpload(BSTR taskId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearUploadFolder() = 0;
    virtual HRESULT STDMETHODCALLTYPE DisconnectServer() = 0;
    virtual HRESULT STDMETHODCALLTYPE UninitDataUpload() = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckUpdate() = 0;
    virtual HRESULT STDMETHODCALLTYPE DownloadUpdate() = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDownloadUpdate() = 0;
    // wayOfCheck: 0 manual marking, 1 computer marking.
    virtual HRESULT STDMETHODCALLTYPE CreateSheetPlan(BSTR ticket, BSTR name, int schoolId, int wayOfCheck, int examId) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindSheetPlan(BSTR ticket, int userId, int reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExamList(BSTR ticket, int schoolId, int wayOfCheck) = 0;
    virtual HRESULT STDMETHODCALLTYPE StartHttpServer() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
};

// {C6719CB5-9BFC-4D64-8ACB-E82E5F9F3DDF}
inline constexpr CLSID CLSID_ITOmbiClient = {0xc6719cb5, 0x9bfc, 0x4d64, {0x8a, 0xcb, 0xe8, 0x2e, 0x5f, 0x9f, 0x3d, 0xdf}};
// {EF0234BF-88F3-442B-ABC5-BE5D458D0ECD}
inline constexpr IID IID_IThinOmbiClient = {0xef0234bf, 0x88f3, 0x442b, {0xab, 0xc5, 0xbe, 0x5d, 0x45, 0x8d, 0x0e, 0xcd}};
// {D65073F7-7686-4607-BFCE-B5BAE4AFBFF2}
inline constexpr IID IID_IThinOmbiClientExt = {0xd65073f7, 0x7686, 0x4607, {0xbf, 0xce, 0xb5, 0xba, 0xe4, 0xaf, 0xbf, 0xf2}};

__CRT_UUID_DECL(IThinOmbiClient, 0xef0234bf, 0x88f3, 0x442b, 0xab, 0xc5, 0xbe, 0x5d, 0x45, 0x8d, 0x0e, 0xcd)
__CRT_UUID_DECL(IThinOmbiClientExt, 0xd65073f7, 0x7686, 0x4607, 0xbf, 0xce, 0xb5, 0xba, 0xe4, 0xaf, 0xbf, 0xf2)
