// The self-update's two files, fetched from the platform's file server into a work folder under
// the data path: the update description, whose version number and name go to OnCheckUpdate, and
// the setup program, whose progress and end go to OnDownloadUpdate. Nothing here runs or trusts
// the files: the marking client checks the setup program's signature before running it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "FolderPins.h"
#include "IDLImpl/HttpClient/HttpHandlers.h"

class IHttpClient;

class COmbiUpdate : public IHttpDownloadHandler {
public:
    // client: where downloads go; NULL means the process's HTTP client.
    explicit COmbiUpdate(IHttpClient* client = nullptr);
    // Waits for an operation under way to end.
    ~COmbiUpdate() override;

    COmbiUpdate(const COmbiUpdate&) = delete;
    COmbiUpdate& operator=(const COmbiUpdate&) = delete;

    // Makes the work folder dataPath + "\OmbiMarkingUpgrade" (ANSI code page) with its parents
    // and deletes both files of an earlier run. False when the folder cannot be made or is a
    // link, or while an operation is under way (nothing is touched then). The folder stays held
    // until the end of the operation that follows.
    bool PreparePaths(const std::string& dataPath);

    // Start the fetch of the description or of the setup program. One operation runs at a time:
    // a call while one is under way, or after PreparePaths failed, is answered at once on this
    // thread with the operation's failure event. Always true.
    bool CheckUpdate();
    bool DownloadSetup();

    // IHttpDownloadHandler, on the download's thread.
    void OnException(LONGLONG id, const std::string& text, BSTR url, BSTR savePath) override;
    void OnComplete(int error, LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath) override;
    void OnProgress(LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath, LONGLONG done,
                    LONGLONG total) override;

    // The version number and name in the description file; 0 and "" unless read. The name is
    // UTF-8.
    void ParseResult(std::string& name, int& version) const;

    // done / total as a percentage for the progress events: truncated, 0 when total is 0, and
    // never 100 before the end.
    static int Percent(LONGLONG done, LONGLONG total);

    // The folder the files are fetched from, from the settings; ends with "/".
    static std::string UpdateBaseUrl();

    const std::string& DescriptionPath() const { return m_descriptionPath; }
    const std::string& SetupPath() const { return m_setupPath; }

private:
    enum class Mode { Check, Download };

    // Claims the record for an operation; false while another one runs.
    bool Begin(Mode mode);
    // Releases the record; true when an operation of that mode was running.
    bool End(Mode mode);
    void Start(Mode mode, const char* fileName, const std::string& savePath, const wchar_t* logFormat);
    void FireFailure(Mode mode, const std::string& text);
    std::string SetupPathUtf8() const;

    IHttpClient* m_client;
    std::string m_descriptionPath;
    std::string m_setupPath;
    bool m_prepared = false;
    CFolderPins m_workFolder;
    HttpDownloadRecord m_record;
    Mode m_mode = Mode::Check;

    std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_busy = false;
};
