// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "DownloadService.h"

#include <wchar.h>

#include <memory>
#include <new>
#include <string>

#include <curl/curl.h>

#include "CurlTransfer.h"
#include "Log.h"
#include "TransferSettings.h"
#include "UrlText.h"

namespace Cobrel {

namespace {

// Up to four downloads run at once; further ones wait in the pool.
constexpr size_t kMaxWorkers = 4;

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // False when the data could not be flushed to the file.
    bool Close()
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return true;
        // The close result matters because writing buffered data can fail at close time.
        const BOOL closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

private:
    HANDLE m_handle;
};

// Runs one download on a worker thread. It holds the sink and its own copies of the URL and path,
// so they outlive the Download call.
class DownloadJob : public WorkerPool::Job {
public:
    DownloadJob(IDownloadServiceCallback* sink, LONGLONG cookie, BSTR url, BSTR localPath, std::string address)
        : m_sink(sink), m_cookie(cookie), m_url(url), m_localPath(localPath), m_address(std::move(address))
    {
    }

    void Run(const std::atomic<bool>& cancelled) override
    {
        const std::wstring target(m_localPath.m_str, m_localPath.Length());
        // Beside the target, so that moving it into place is a rename within one folder.
        wchar_t suffix[40];
        // The cookie makes the temporary name unique: target "C:\d\a.zip" with cookie 7 gives
        // "C:\d\a.zip.7.part".
        _snwprintf(suffix, 40, L".%I64d.part", m_cookie);
        // _snwprintf leaves no terminator when it truncates, so one is forced.
        suffix[39] = L'\0';
        const std::wstring temporary = target + suffix;

        const LONG error = Fetch(temporary, target, cancelled);
        // On any failure the partial file is removed, and a file that was already at the target is
        // left untouched.
        if (error != 0)
            DeleteFileW(temporary.c_str());
        // Cancellation is checked before and after logging, so no sink of a released service is
        // called.
        if (cancelled)
            return;
        const std::wstring logUrl = WithoutQuery(std::wstring(m_url.m_str, m_url.Length()));
        if (error == 0)
            Log(kLogProgress, L"下载完成，地址：%s，保存路径：%s", logUrl.c_str(), target.c_str());
        else
            Log(kLogError, L"下载失败，地址：%s，保存路径：%s，错误码：%ld", logUrl.c_str(), target.c_str(), error);
        if (cancelled)
            return;
        m_sink->OnDownloadFinished(error, m_cookie, m_url, m_localPath);
    }

private:
    // 0 when the whole file is at target; otherwise the error of the download.
    LONG Fetch(const std::wstring& temporary, const std::wstring& target, const std::atomic<bool>& cancelled)
    {
        // CREATE_ALWAYS truncates any leftover temporary file with the same name.
        FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid())
            return HRESULT_FROM_WIN32(GetLastError());

        const TransferSettings settings = TransferSettings::Read();
        // The setting is in KiB: 262144 gives 268,435,456 bytes.
        const long long limit = settings.downloadLimitKb * 1024LL;
        DWORD writeError = 0;
        long long written = 0;
        bool tooLarge = false;
        TransferOutcome outcome;
        {
            CurlTransfer transfer(m_address, settings.connectTimeoutSeconds, settings.downloadTimeoutSeconds,
                                  cancelled);
            transfer.SetDownload();
            transfer.SetMaxBodySize(limit);
            outcome = transfer.Perform([&](const char* data, size_t length) {
                // Checked before writing, so the file never exceeds the limit even when the server
                // announced no length.
                if (written + static_cast<long long>(length) > limit) {
                    tooLarge = true;
                    return false;
                }
                while (length) {
                    // Writes go in pieces of at most 0x10000000 bytes, so each count fits a DWORD.
                    const DWORD piece = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
                    DWORD done = 0;
                    if (!WriteFile(file.Get(), data, piece, &done, nullptr) || done != piece) {
                        // Falls back to ERROR_WRITE_FAULT when the system reports no code, so
                        // writeError is nonzero whenever a write failed.
                        writeError = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
                        return false;
                    }
                    data += piece;
                    length -= piece;
                    written += piece;
                }
                return true;
            });
        }
        // The transfer has ended before the file closes; a close failure counts only when no write
        // error came first.
        if (!file.Close() && !writeError)
            writeError = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;

        // The order of these checks decides the code reported: local write failure first, then the
        // size bound, the server's status, libcurl's error, and finally the length check.
        if (writeError)
            return HRESULT_FROM_WIN32(writeError);
        if (tooLarge)
            return CURLE_FILESIZE_EXCEEDED;
        // A status of 300 or above is reported as itself when libcurl stopped on it or finished
        // anyway: 404 gives 404, and a 302 left after five redirects gives 302.
        if (outcome.httpStatus >= 300 && (outcome.error == CURLE_HTTP_RETURNED_ERROR || outcome.error == 0))
            return outcome.httpStatus;
        if (outcome.error != 0)
            return outcome.error;
        if (outcome.httpStatus < 200)
            return CURLE_WEIRD_SERVER_REPLY;
        // If 1000 bytes were announced but only 900 were written, the download counts as partial.
        if (outcome.contentLength >= 0 && outcome.contentLength != written)
            return CURLE_PARTIAL_FILE;
        // A cancellation that came after the transfer ended still prevents the move.
        if (cancelled)
            return CURLE_ABORTED_BY_CALLBACK;
        // The rename stays within one folder and replaces any existing target; write-through waits
        // until the move is on disk.
        if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return HRESULT_FROM_WIN32(GetLastError());
        return 0;
    }

    CComPtr<IDownloadServiceCallback> m_sink;
    const LONGLONG m_cookie;
    const CComBSTR m_url;
    const CComBSTR m_localPath;
    const std::string m_address;
};

}  // namespace

CDownloadService::CDownloadService() : m_workers(kMaxWorkers) {}

HRESULT CDownloadService::FinalConstruct() { return InitializeCurl() ? S_OK : E_FAIL; }

void CDownloadService::FinalRelease() { m_workers.Stop(); }

STDMETHODIMP CDownloadService::Download(BSTR url, BSTR localPath, IDownloadServiceCallback* sink, LONGLONG* cookie)
{
    // Zeroed first, so every failure leaves the cookie at 0.
    if (cookie)
        *cookie = 0;
    if (!sink)
        return E_POINTER;
    if (!url || !SysStringLen(url) || !localPath || !SysStringLen(localPath))
        return E_INVALIDARG;
    try {
        std::string address;
        // A URL that cannot be converted to UTF-8 is treated as an invalid argument.
        if (!ToUtf8(url, address))
            return E_INVALIDARG;
        const LONGLONG id = NextTransferId();
        std::unique_ptr<WorkerPool::Job> job(new DownloadJob(sink, id, url, localPath, std::move(address)));
        // The cookie is handed out before the download can end.
        if (cookie)
            *cookie = id;
        // Post takes the job; if it fails, the cookie handed out above is taken back.
        const HRESULT posted = m_workers.Post(std::move(job));
        if (FAILED(posted) && cookie)
            *cookie = 0;
        return posted;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Cobrel
