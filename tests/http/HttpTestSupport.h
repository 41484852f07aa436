// What the HTTP tests share: handlers that record what they receive and let a test wait for it,
// the simulators of the fixture, the settings file, and the test certificate authority, which
// this program's Wine prefix trusts while the program runs.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "IDLImpl/HttpClient/HttpHandlers.h"
#include "SimulatorControl.h"

struct RequestEvent {
    LONGLONG id;
    std::string kind;  // "piece", "complete", "exception", "length"
    LONGLONG number;   // total, or the announced length
    std::string text;  // piece or exception text
};

class RecordingRequestHandler : public IHttpRequestHandler {
public:
    void OnException(LONGLONG requestId, const std::string& text) override;
    void OnResponseComplete(LONGLONG requestId, int total, const std::string& data) override;
    void OnContentLength(LONGLONG length) override;

    // Waits until this many transfers have ended; false after the time-out.
    bool WaitForEnds(size_t count, DWORD milliseconds = 30000);
    std::vector<RequestEvent> Events() const;
    // The pieces of one request joined.
    std::string Text(LONGLONG id) const;

private:
    void Add(RequestEvent event, bool end);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<RequestEvent> m_events;
    size_t m_ends = 0;
};

struct DownloadOutcome {
    bool ended = false;
    bool exception = false;
    int error = 0;
    std::string text;
    std::wstring url, savePath;  // from OnException
    std::vector<std::pair<LONGLONG, LONGLONG>> progress;  // done, total
    DWORD threadId = 0;
};

class RecordingDownloadHandler : public IHttpDownloadHandler {
public:
    void OnException(LONGLONG id, const std::string& text, BSTR url, BSTR savePath) override;
    void OnComplete(int error, LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath) override;
    void OnProgress(LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath, LONGLONG done,
                    LONGLONG total) override;

    // The outcome once the download has ended; ended stays false after the time-out.
    DownloadOutcome Wait(DWORD milliseconds = 30000);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    DownloadOutcome m_outcome;
};

// The three simulators of the fixture: "trusted", "unknown" (certificate from an authority nobody
// trusts) and "wrongname" (certificate for another host).
SimulatorControl& Simulator(const char* name = "trusted");
int ApiPort(const char* name = "trusted");
int TlsPort(const char* name = "trusted");
int FilesPort();

// debugset.ini in the program folder, written anew.
void WriteSettings(const std::string& text);
void RemoveSettings();

// Files of a folder whose names contain the text.
std::vector<std::wstring> FilesContaining(const std::wstring& folder, const std::wstring& text);
