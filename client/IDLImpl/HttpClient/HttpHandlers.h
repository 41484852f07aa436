// What the callers of the HTTP client fill in and implement: the records of a request and of a
// download, and the handlers that receive their results on the thread that did the work.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

class IHttpRequestHandler {
public:
    virtual ~IHttpRequestHandler() = default;
    // The transfer failed: "Get curl init failed", "Post curl init failed" or libcurl's result
    // code in decimal ("60" also when the server's certificate or name does not verify, "63"
    // when the reply is larger than the record allows, "23" when a handler call failed).
    virtual void OnException(LONGLONG requestId, const std::string& text) = 0;
    virtual void OnReservedA(LONGLONG) {}
    virtual void OnReservedB(LONGLONG) {}
    // Once per received piece with total 0, then once after a successful transfer with total =
    // the bytes passed in the pieces and empty data.
    virtual void OnResponseComplete(LONGLONG requestId, int total, const std::string& data) = 0;
    // The value of a Content-Length response header (GET only).
    virtual void OnContentLength(LONGLONG length) = 0;
};

struct HttpRequestRecord {
    IHttpRequestHandler* handler = nullptr;  // must not be null
    std::string method;                      // "GET" or "POST", exactly
    std::string url;                         // full URL with query
    std::string body;                        // POST fields, sent as they stand
    int timeout = 0;                         // ms for the whole transfer, 0 = none
    int connectTimeout = 0;                  // ms for the connection, 0 = libcurl's default
    // The most bytes the handler may be passed in all, 0 = no limit. A larger reply ends the
    // transfer and is reported as OnException with libcurl's code 63 (maximum size exceeded).
    unsigned replyLimit = 0;
};

struct HttpDownloadRecord;

class IHttpDownloadHandler {
public:
    // The transfer threw; text is the exception's display text. Also called when the download
    // could not be started at all.
    virtual void OnException(LONGLONG id, const std::string& text, BSTR url, BSTR savePath) = 0;
    virtual void OnReserved(LONGLONG) {}
    // The transfer ended: error 0 = the file is complete at the save path, -1 = failed (no file
    // is then left at the save path by this download, nor its temporary file).
    virtual void OnComplete(int error, LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath) = 0;
    // After each piece written; total is the length the server announced, 0 when none.
    virtual void OnProgress(LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath,
                            LONGLONG done, LONGLONG total) = 0;
    virtual ~IHttpDownloadHandler() = default;
};

struct HttpDownloadRecord {
    std::string url;       // UTF-8
    std::string savePath;  // UTF-8, the final file name
    IHttpDownloadHandler* handler = nullptr;  // must not be null
    // The most bytes the file may have, 0 = no cap. A download stops as a failure as soon as it
    // has received more than this or more than the server announced; one whose announced length
    // is above the cap is not fetched at all.
    LONGLONG maxBytes = 0;
};
