// The network library's download service: one URL into one local file per Download, reported
// later on a thread of the library.
#pragma once

#include <windows.h>
#include <oaidl.h>

// The end of one download, called exactly once for each Download that returned S_OK, on a thread
// of the library, unless the service was released before the download ended.
//
//   error      0 only when the whole file is at localPath. Otherwise a libcurl error code (1-99)
//              when the transfer failed or was cut (63 when the file announced or received is
//              larger than the library's size bound for one download), the HTTP status (300-599)
//              when the server refused, or a negative HRESULT when the local file could not be
//              written or moved into place. On failure nothing of the download is left at
//              localPath: a file that was there before stays as it was.
//   cookie     the cookie that Download handed out
//   url, localPath  the texts given to Download, borrowed for the call
struct IDownloadServiceCallback : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnDownloadFinished(LONG error, LONGLONG cookie, BSTR url, BSTR localPath) = 0;
};

// Downloads url (http or https) to localPath, whose folder must exist. The data goes to a
// temporary file beside the target, which replaces the target only when complete. Returns at
// once.
//
// S_OK: the sink is held and called once. E_POINTER (no sink), E_INVALIDARG (no URL or path) or
// E_OUTOFMEMORY: nothing is started and the sink is not called. The cookie (never 0) is written
// before the download can end; cookie may be NULL.
struct IDownloadService : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Download(BSTR url, BSTR localPath, IDownloadServiceCallback* sink,
                                               LONGLONG* cookie) = 0;
};

// {16C0CDDD-1CB2-45F3-BAFE-DA7DC6A63B8F}
inline constexpr CLSID CLSID_DownloadService = {
    0x16c0cddd, 0x1cb2, 0x45f3, {0xba, 0xfe, 0xda, 0x7d, 0xc6, 0xa6, 0x3b, 0x8f}};
// {0F4ECFD9-DC84-4154-8F72-29C5F1E81464}
inline constexpr IID IID_IDownloadService = {
    0x0f4ecfd9, 0xdc84, 0x4154, {0x8f, 0x72, 0x29, 0xc5, 0xf1, 0xe8, 0x14, 0x64}};
// {7C19F9A6-8A75-473F-8E9C-32BC850A3292}
inline constexpr IID IID_IDownloadServiceCallback = {
    0x7c19f9a6, 0x8a75, 0x473f, {0x8e, 0x9c, 0x32, 0xbc, 0x85, 0x0a, 0x32, 0x92}};

__CRT_UUID_DECL(IDownloadService, 0x0f4ecfd9, 0xdc84, 0x4154, 0x8f, 0x72, 0x29, 0xc5, 0xf1, 0xe8, 0x14, 0x64)
__CRT_UUID_DECL(IDownloadServiceCallback, 0x7c19f9a6, 0x8a75, 0x473f, 0x8e, 0x9c, 0x32, 0xbc, 0x85, 0x0a, 0x32,
                0x92)
