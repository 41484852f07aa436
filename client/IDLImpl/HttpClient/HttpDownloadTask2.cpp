// POCO wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "AssertOut.h"
#include "HttpDownloadTask2.h"

#include <stdlib.h>
#include <time.h>

#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>
#include <Poco/URIStreamOpener.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "TlsDownload.h"
#include "XLog.h"

namespace {

const wchar_t kSourceFile[] = L"HttpDownloadTask2";
// Size of each read from a plain HTTP body, and the length of the stack buffer.
const size_t kPieceSize = 4096;

// Unlike the converter in HttpClient.cpp, empty input returns at once without calling
// MultiByteToWideChar.
std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring wide;
    if (text.empty())
        return wide;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size > 0) {
        wide.resize(static_cast<size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    }
    return wide;
}

// Owns a Win32 file handle and closes it on every exit path, including exceptions thrown
// mid-download. INVALID_HANDLE_VALUE marks it as closed.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    bool Write(const char* data, size_t length)
    {
        DWORD written = 0;
        // A short write counts as failure, just as a WriteFile error does.
        return WriteFile(m_handle, data, static_cast<DWORD>(length), &written, nullptr) && written == length;
    }
    void Close()
    {
        if (IsOpen())
            CloseHandle(m_handle);
        // Resetting the handle makes Close repeatable, so the destructor does nothing after an
        // explicit Close.
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

// The length the server announces for the URL, 0 when it announces none.
LONGLONG AnnouncedLength(const Poco::URI& uri)
{
    // Makes a separate HEAD request with a 60-second timeout. A failure throws a POCO exception,
    // which download's catch turns into OnException.
    Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
    session.setTimeout(Poco::Timespan(60, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_HEAD, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setHost(uri.getHost(), uri.getPort());
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    session.receiveResponse(response);
    return response.hasContentLength() ? response.getContentLength64() : 0;
}

bool StartsWithHttps(const std::string& url)
{
    return url.size() >= 8 && _strnicmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

CHttpDownloadTask2::CHttpDownloadTask2(HttpDownloadRecord* record, LONGLONG id) : m_record(record), m_id(id) {}

void CHttpDownloadTask2::run()
{
    // Owning this from the first line deletes the task when run ends, whether download returns or
    // throws. Nothing may touch the task afterwards.
    std::unique_ptr<CHttpDownloadTask2> self(this);
    download();
}

std::string CHttpDownloadTask2::TemporaryName(const std::string& savePath)
{
    // Only the first call across all threads seeds rand. For example, savePath a.zip at time 100
    // with rand 42 gives a.zip.10042.tmp.
    static volatile LONG seeded = 0;
    if (InterlockedExchange(&seeded, 1) == 0)
        srand(static_cast<unsigned>(time(nullptr)));
    return savePath + "." + std::to_string(static_cast<long long>(time(nullptr))) + std::to_string(rand()) + ".tmp";
}

void CHttpDownloadTask2::download()
{
    // A missing record or handler is only asserted; no callback is made because nobody could
    // receive it.
    if (!m_record || !m_record->handler) {
        OMBI_ASSERT_OUT(kSourceFile, L"m_record && m_record->handler", L"download without a handler");
        return;
    }
    m_handler = m_record->handler;
    const std::string& url = m_record->url;
    const std::string& savePath = m_record->savePath;
    const std::wstring wideUrl = Utf8ToWide(url);
    const std::wstring wideSave = Utf8ToWide(savePath);
    // The body goes to a temporary name beside the target, and the file is renamed only after
    // every check passes, so savePath never holds a partial file.
    const std::wstring wideTemporary = Utf8ToWide(TemporaryName(savePath));

    try {
        // The previous target is deleted first, so after any failure below it is gone.
        DeleteFileW(wideSave.c_str());
        FileHandle file(CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        // The error is read right after the open, before later calls can overwrite GetLastError.
        const DWORD openError = file.IsOpen() ? 0 : GetLastError();
        // An https URL goes over TLS with the server verified; any other as it stands.
        const bool overTls = StartsWithHttps(url);
        // The length is fetched even when the open failed, so a failing HEAD request throws before
        // the open failure is reported.
        const LONGLONG total = overTls ? TlsAnnouncedLength(url) : AnnouncedLength(Poco::URI(url));
        if (!file.IsOpen()) {
            DeleteFileW(wideTemporary.c_str());
            XLog(64, L"下载文件失败，错误码：%d url:%s 下载地址:%s", openError, wideUrl.c_str(), wideSave.c_str());
            OMBI_ASSERT_OUT(kSourceFile, L"file.IsOpen()", L"temporary file cannot be created");
            // Except for exceptions, this failure and every one below are reported as OnComplete
            // with -1.
            m_handler->OnComplete(-1, m_id, m_record, &savePath);
            return;
        }
        const LONGLONG cap = m_record->maxBytes;
        // A cap of 0 or less means no cap. For example, cap 1000 with an announced 1500 is refused
        // before any body is read.
        if (cap > 0 && total > cap) {
            file.Close();
            DeleteFileW(wideTemporary.c_str());
            XLog(64, L"下载文件过大，不下载：声明长度 %I64d 字节，上限 %I64d 字节 url:%s", total, cap, wideUrl.c_str());
            m_handler->OnComplete(-1, m_id, m_record, &savePath);
            return;
        }
        // Nothing beyond the announced length is taken, nor beyond the cap when none is announced:
        // a server that sends more, or sends without end, is not waited for.
        const LONGLONG bound = total > 0 ? total : cap;
        std::unique_ptr<std::istream> body;
        // For http the body opens through POCO's default opener; https goes through TlsFetch with
        // the same writer.
        if (!overTls)
            body.reset(Poco::URIStreamOpener::defaultOpener().open(Poco::URI(url)));

        LONGLONG done = 0;
        bool written = true;
        bool beyondBound = false;
        // Refuses, without writing it, any piece that would pass bound; with bound 0 nothing is
        // refused. For example, bound 5000 and done 4096 with a 4096-byte piece gives 8192 > 5000,
        // so beyondBound is set. Each accepted piece reports progress, even when its write failed.
        const auto writePiece = [&](const char* data, size_t count) {
            if (bound > 0 && done + static_cast<LONGLONG>(count) > bound) {
                beyondBound = true;
                return false;
            }
            done += static_cast<LONGLONG>(count);
            written = file.Write(data, count);
            m_handler->OnProgress(m_id, m_record, &savePath, done, total);
            return written;
        };
        bool readFailed = false;
        if (overTls) {
            // readFailed is set only on the POCO path.
            TlsFetch(url, writePiece);
        } else {
            char buffer[kPieceSize];
            body->read(buffer, kPieceSize);
            std::streamsize count = body->gcount();
            while (count > 0) {
                // The loop stops on a refused or failed write, a stream error, or end of stream. A
                // short last read has already been written before the break.
                if (!writePiece(buffer, static_cast<size_t>(count)) || body->bad() || body->eof())
                    break;
                body->read(buffer, kPieceSize);
                count = body->gcount();
            }
            // Only bad() marks a stream error. A plain end of stream sets eof and fail, and
            // neither counts as a failure here.
            readFailed = body->bad();
            // The connection goes now, with whatever the server still had to send.
            body.reset();
        }
        // The file is closed before the checks so that it can be deleted or renamed.
        file.Close();

        if (beyondBound) {
            XLog(64, L"下载内容超过 %I64d 字节，停止下载 url:%s 下载地址:%s", bound, wideUrl.c_str(), wideSave.c_str());
            DeleteFileW(wideTemporary.c_str());
            m_handler->OnComplete(-1, m_id, m_record, &savePath);
            return;
        }
        // Receiving nothing when no length was announced counts as failure, so an empty file is
        // never delivered.
        if (done == 0 && total == 0) {
            XLog(64, L"CHttpDownloadTask::download len == 0! delete file savepath:%s", wideSave.c_str());
            DeleteFileW(wideTemporary.c_str());
            m_handler->OnComplete(-1, m_id, m_record, &savePath);
            return;
        }
        // Success needs every write to have worked, no stream error, and exactly the announced
        // length received.
        if (!written || readFailed || done != total) {
            DeleteFileW(wideTemporary.c_str());
            m_handler->OnComplete(-1, m_id, m_record, &savePath);
            return;
        }
        // MOVEFILE_REPLACE_EXISTING overwrites any file that appeared at savePath after the delete
        // at the start.
        if (!MoveFileExW(wideTemporary.c_str(), wideSave.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            const DWORD moveError = GetLastError();
            XLog(64, L"重命名失败，原文件：%s 新名：%s 错误码：%d", wideTemporary.c_str(), wideSave.c_str(), moveError);
            DeleteFileW(wideTemporary.c_str());
            m_handler->OnComplete(-1, m_id, m_record, &savePath);
            return;
        }
        // Only this path reports 0.
        m_handler->OnComplete(0, m_id, m_record, &savePath);
    } catch (const Poco::Exception& error) {
        XLog(64, L"文件下载异常，url:%s 保存路径：%s", wideUrl.c_str(), wideSave.c_str());
        DeleteFileW(wideTemporary.c_str());
        CComBSTR bstrUrl(wideUrl.c_str()), bstrSave(wideSave.c_str());
        m_handler->OnException(m_id, error.displayText(), bstrUrl, bstrSave);
    } catch (const std::exception& error) {
        XLog(64, L"文件下载异常，url:%s 保存路径：%s", wideUrl.c_str(), wideSave.c_str());
        DeleteFileW(wideTemporary.c_str());
        CComBSTR bstrUrl(wideUrl.c_str()), bstrSave(wideSave.c_str());
        m_handler->OnException(m_id, error.what(), bstrUrl, bstrSave);
    }
}
