// One download into a local file, run on a thread of POCO's default pool: the body goes into a
// temporary file next to the target and is moved into place only when it is complete.
#pragma once

#include <windows.h>

#include <string>

#include <Poco/Runnable.h>

#include "HttpHandlers.h"

class CHttpDownloadTask2 : public Poco::Runnable {
public:
    // record is borrowed: the caller keeps it alive until the download has ended. The task
    // deletes itself when run() returns.
    CHttpDownloadTask2(HttpDownloadRecord* record, LONGLONG id);

    void run() override;

    // The temporary name of a download into savePath.
    static std::string TemporaryName(const std::string& savePath);

private:
    void download();

    HttpDownloadRecord* m_record;
    IHttpDownloadHandler* m_handler = nullptr;
    LONGLONG m_id;
};
