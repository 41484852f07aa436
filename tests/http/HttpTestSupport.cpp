/*
 * Implements the recording handlers and fixture helpers that the HTTP tests share. Each handler
 * callback takes the handler's mutex, records what arrived and notifies a condition variable. A
 * test thread can therefore block in WaitForEnds or Wait until the client has delivered an end
 * from its own thread, or until the time-out passes. Simulator keeps one static control object per
 * fixture simulator, and the port helpers ask that object for a named port. The settings and
 * folder helpers work on files directly through the Win32 API.
 */
#include "HttpTestSupport.h"

#include <stdlib.h>

#include <memory>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TestText.h"

void RecordingRequestHandler::Add(RequestEvent event, bool end)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Events are appended in arrival order. The tests rely on this order to check that all events
    // of one request come before those of the next.
    m_events.push_back(std::move(event));
    // Only ending events count toward m_ends, which WaitForEnds compares against: an exception, or
    // a completion with a nonzero total.
    if (end)
        ++m_ends;
    // Pieces and lengths also wake waiters, but they do not satisfy the predicate, so a waiter
    // just rechecks and sleeps again.
    m_changed.notify_all();
}

void RecordingRequestHandler::OnException(LONGLONG requestId, const std::string& text)
{
    // An exception always ends its transfer and is stored with number 0.
    Add({requestId, "exception", 0, text}, true);
}

void RecordingRequestHandler::OnResponseComplete(LONGLONG requestId, int total, const std::string& data)
{
    // A total of 0 is recorded as a body piece and a nonzero total as the completion. For example,
    // total 4096 gives kind "complete" with number 4096, and only that event ends the request.
    Add({requestId, total ? "complete" : "piece", total, data}, total != 0);
}

void RecordingRequestHandler::OnContentLength(LONGLONG length)
{
    // The announced length carries no request id, so it is stored under id 0 and never ends a
    // transfer.
    Add({0, "length", length, std::string()}, false);
}

bool RecordingRequestHandler::WaitForEnds(size_t count, DWORD milliseconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate guards against spurious wake-ups and is true at once if enough ends were
    // already recorded. The result is false only when the time-out passes first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_ends >= count; });
}

std::vector<RequestEvent> RecordingRequestHandler::Events() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy taken under the lock, so callers can iterate while callbacks keep appending.
    return m_events;
}

std::string RecordingRequestHandler::Text(LONGLONG id) const
{
    std::string text;
    // Works on a snapshot and leaves out completion and exception texts, so the result is the raw
    // bytes of the pieces in their order.
    for (const RequestEvent& event : Events()) {
        if (event.id == id && event.kind == "piece")
            text += event.text;
    }
    return text;
}

void RecordingDownloadHandler::OnException(LONGLONG, const std::string& text, BSTR url, BSTR savePath)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_outcome.ended = true;
    m_outcome.exception = true;
    m_outcome.text = text;
    // Null BSTRs are stored as empty strings so that outcomes compare against plain wide strings.
    m_outcome.url = url ? url : L"";
    m_outcome.savePath = savePath ? savePath : L"";
    // The thread id lets tests check that the outcome arrives on a thread other than the test's
    // own.
    m_outcome.threadId = GetCurrentThreadId();
    m_changed.notify_all();
}

void RecordingDownloadHandler::OnComplete(int error, LONGLONG, const HttpDownloadRecord*, const std::string*)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_outcome.ended = true;
    m_outcome.error = error;
    m_outcome.threadId = GetCurrentThreadId();
    m_changed.notify_all();
}

void RecordingDownloadHandler::OnProgress(LONGLONG, const HttpDownloadRecord*, const std::string*, LONGLONG done,
                                          LONGLONG total)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Progress does not end a download, so no waiter is notified. Each pair is (done, total).
    m_outcome.progress.emplace_back(done, total);
}

DownloadOutcome RecordingDownloadHandler::Wait(DWORD milliseconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The wait's result is ignored and a copy is returned either way; a caller detects a time-out
    // by ended still being false.
    m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_outcome.ended; });
    return m_outcome;
}

SimulatorControl& Simulator(const char* name)
{
    static SimulatorControl trusted("HTTP_SIM_TRUSTED");
    static SimulatorControl unknown("HTTP_SIM_UNKNOWN");
    static SimulatorControl wrongName("HTTP_SIM_WRONGNAME");
    const std::string which(name);
    // Any name other than "unknown" or "wrongname", a misspelling included, selects the trusted
    // simulator.
    return which == "unknown" ? unknown : which == "wrongname" ? wrongName : trusted;
}

int ApiPort(const char* name)
{
    return Simulator(name).Port("api");
}

int TlsPort(const char* name)
{
    return Simulator(name).Port("api_tls");
}

int FilesPort()
{
    // The files port is always taken from the trusted simulator.
    return Simulator().Port("files");
}

void WriteSettings(const std::string& text)
{
    // ProgramFolder() is joined without a separator, so it must already end in one.
    WriteFileBytes(ProgramFolder() + L"debugset.ini", text);
}

void RemoveSettings()
{
    // The result is ignored, so removing settings that do not exist is harmless.
    DeleteFileW((ProgramFolder() + L"debugset.ini").c_str());
}

std::vector<std::wstring> FilesContaining(const std::wstring& folder, const std::wstring& text)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    // folder must end in a separator for this pattern to list its contents. The "." and ".."
    // entries are returned too and are kept only if they contain the text.
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    // A folder that cannot be listed yields an empty list rather than an error.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name.find(text) != std::wstring::npos)
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}
