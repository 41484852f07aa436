/*
 * Runs the client side of an upload to the sheet server over one socket: connect, start a task,
 * send a zip of the scanned images, stop the task. Every step takes a StepLock, so steps run one
 * at a time. Close and Abort can be called while a step runs: Close leaves a flag that the lock
 * holder honours, and Abort sets m_abort, which ends the retry loops and pauses. Credentials
 * (under their own mutex), m_taskId, m_zipPath and m_reply carry state from one step to the next.
 * ConnectServer stores the credentials; StartUpload yields the task id that UploadFile and
 * StopUpload use; each step reconnects by itself when it finds the socket closed.
 */
#include "UploadSocketEx.h"
#include "OmbiDataUpload.h"

#include <stdio.h>
#include <string.h>

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "CallbackCenter.h"
#include "IDLImpl/FaultPoint.h"
#include "XLog.h"
#include "FileHelper.h"
#include "JPEGFile.h"
#include "PathHelper.h"
#include "StringHelper.h"
#include "UploadPause.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\OmbiClientImpl\\OmbiDataUpload";

// Each retry loop makes at most ten attempts and pauses kPauseStep times the attempt number after
// a failure: 200 ms, then 400, up to 2000 ms.
const int kAttempts = 10;
const DWORD kPauseStep = 200;
const ULONG kTimerMilliseconds = 3000;
// _DoPacket checks the images in up to eleven passes, pausing 100 ms after each failing one.
const int kCheckPasses = 11;
const DWORD kCheckPause = 100;

// Library codes of CallbackCenter::FireUploadStop.
const int kStopAcknowledged = 8;
const int kStopNetworkFailure = 1;

// Command layouts.
const BYTE kStartCommand = 1;
const BYTE kZipCommand = 7;
const BYTE kStopCommand = 5;
const size_t kPlanIdWidth = 24;
const size_t kUserIdWidth = 128;
const size_t kMaxTicket = 255;
const size_t kTaskIdWidth = 32;
const size_t kNameWidth = 128;
// Start command: the command byte, a 24-byte plan id, a 128-byte user id and one ticket-length
// byte make 154 fixed bytes, then the ticket follows; a 40-byte ticket makes 194 bytes.
const size_t kStartFixed = 1 + kPlanIdWidth + kUserIdWidth + 1;
// Zip header: the command byte, a 32-byte task id, an 8-byte length and a 128-byte file name, 169
// bytes in all.
const size_t kZipHeaderSize = 1 + kTaskIdWidth + 8 + kNameWidth;
// Stop command: the command byte and the task id, 33 bytes.
const size_t kStopSize = 1 + kTaskIdWidth;
// The start reply is 2 bytes followed by the 32-byte task id; the zip and stop replies are 2 bytes
// each.
const int kStartReply = 34;
const int kShortReply = 2;
// The zip body is streamed from the file in pieces of this size. Each send costs a round trip
// into the system's socket layer (under Wine, two requests to its single server thread, which all
// three channels share); at 8 KiB a pair's zip took about ninety of them.
const size_t kBodyPiece = 65536;

// The default sheet server: a deployment setting of our own section.
const wchar_t kDeploymentSection[] = L"ombi";
const wchar_t kHostKey[] = L"sheet_server_host";
// Used when no settings key gives a host.
const char kDefaultHost[] = "127.0.0.1";

// The size for a log line, -1 when the file is missing. A plain attribute query: listing the
// folder costs more the more files it holds.
long long LoggedFileSize(const std::string& path)
{
    // The high and low halves combine into 64 bits: high 1 and low 5 give 4294967301.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Copies text into a field, cut to its width; the rest of the field stays as it was (zero).
void PutField(BYTE* field, size_t width, const std::string& text)
{
    // No terminator is written. A text as long as the field fills it completely, and a
    // 30-character plan id keeps only its first 24 bytes.
    memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

HRESULT NewRecord(IDataStruct** record)
{
    return QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(record));
}

// Replaces what *out holds with record, with a reference of its own. *out is NULL or a record an
// earlier attempt of the same call handed out: the client object empties the caller's pointer
// before a step starts.
void HandOut(IDataStruct* record, IDataStruct** out)
{
    // The new reference is taken before the old one is dropped, so handing out the record *out
    // already holds cannot free it in between.
    record->AddRef();
    if (*out)
        (*out)->Release();
    *out = record;
}

LONG ErrorCodeOf(IDataStruct* record)
{
    // A record without an errorCode counts as failure (1), which keeps the retry loops going.
    LONG code = 1;
    if (FAILED(record->GetInt(L"errorCode", &code)))
        code = 1;
    return code;
}

std::wstring AnsiToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // Uses the system ANSI code page. The first call measures the wide length; the second fills
    // the string in place.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

}  // namespace

// The socket is created with a pointer to m_abort, and m_socket is a reference to the socket
// m_socketHolder owns.
COmbiDataUpload::COmbiDataUpload(IThinOmbiClient* client)
    : m_serverHost(kDefaultHost), m_socketHolder(new CTransportSocket(&m_abort)), m_socket(*m_socketHolder), m_client(client)
{
    FaultPoint("channel.create");
    // The timer id is stored only when both creation and registration succeed, so the destructor
    // kills only a registered timer; its handler OnTimer does nothing.
    if (SUCCEEDED(m_timer.Create(this, &COmbiDataUpload::OnTimer))) {
        ULONG id = 0;
        if (SUCCEEDED(QuarneBase::SetTimer(kTimerMilliseconds, TRUE, m_timer.Get(), 0, &id)))
            m_timerId = id;
    }
    // Settings are read after the default host is set, so any host they give replaces it.
    LoadServerSettings();
    memset(m_reply, 0, sizeof(m_reply));
}

COmbiDataUpload::~COmbiDataUpload()
{
    // The timer is killed before its handler object is reset and the client is released.
    if (m_timerId != static_cast<ULONG>(-1)) {
        QuarneBase::KillTimer(m_timerId);
        m_timerId = static_cast<ULONG>(-1);
    }
    m_socket.Close();
    m_timer.Reset();
    m_client.Release();
}

HRESULT COmbiDataUpload::OnTimer(ULONG, ULONG_PTR, ULONG)
{
    return 0;
}

void COmbiDataUpload::LoadServerSettings()
{
    CComPtr<IDebugSet> settings;
    if (FAILED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings))) ||
        !settings)
        return;
    std::string text;
    CComBSTR host;
    if (SUCCEEDED(settings->GetString(kDeploymentSection, kHostKey, &host)) && host && host.Length() > 0 &&
        SUCCEEDED(QuarneBase::Wchar_tToString(host, text)) && !text.empty())
        m_serverHost = text;

    // The override counts only with both keys together.
    CComBSTR server;
    LONG port = 0;
    settings->GetString(L"general", L"upload_server", &server);
    settings->GetInt(L"general", L"upload_port", &port);
    if (server && server.Length() > 0 && port > 0 && SUCCEEDED(QuarneBase::Wchar_tToString(server, text))) {
        m_serverHost = text;
        m_serverPort = static_cast<int>(port);
    }
}

// The lock is taken with defer_lock so that tryOnly can choose between try_lock and a blocking
// lock. The exception count is noted here so that the destructor can tell whether the step is
// being left by a new exception.
COmbiDataUpload::StepLock::StepLock(COmbiDataUpload& channel, bool tryOnly)
    : m_channel(channel), m_lock(channel.m_stepLock, std::defer_lock), m_unwinding(std::uncaught_exceptions())
{
    if (tryOnly) {
        if (!m_lock.try_lock())
            return;
    } else {
        m_lock.lock();
    }
    // Only the holder of the lock honours a pending Close; exchange clears the flag, so the socket
    // is closed once per request.
    if (m_channel.m_closeAsked.exchange(false))
        m_channel.m_socket.Close();
}

COmbiDataUpload::StepLock::~StepLock()
{
    // A step left by an exception closes the socket, so the next step reconnects instead of
    // reusing the connection. A try that failed owns nothing and closes nothing.
    if (m_lock.owns_lock() && std::uncaught_exceptions() > m_unwinding)
        m_channel.m_socket.Close();
}

COmbiDataUpload::StepLock COmbiDataUpload::BeginStep(bool tryOnly)
{
    return StepLock(*this, tryOnly);
}

void COmbiDataUpload::Close()
{
    // The flag is set before the try, so a step already running sees it when it next takes the
    // lock. The temporary StepLock below is released at the end of its statement.
    m_closeAsked = true;
    // Idle: closed now. Busy: the next step closes it first.
    BeginStep(true);
}

void COmbiDataUpload::Abort()
{
    // Sets the abort flag without the step lock, so a step holding the lock sees it in its retry
    // loops and pauses.
    m_abort.Set();
}

bool COmbiDataUpload::IsConnected() const
{
    // A close that was asked for but not yet carried out already counts as disconnected.
    return !m_socket.IsClosed() && !m_closeAsked.load();
}

void COmbiDataUpload::SetCredentials(const char* userId, const char* ticket)
{
    // Credentials have their own mutex because TryConnectServer stores them without holding the
    // step lock.
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    m_userId = userId ? userId : "";
    m_ticket = ticket ? ticket : "";
}

void COmbiDataUpload::Credentials(std::string& userId, std::string& ticket)
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    userId = m_userId;
    ticket = m_ticket;
}

HRESULT COmbiDataUpload::TryConnect(int* code)
{
    // Returns S_OK for any non-null code; the outcome is in *code, 0 for connected and 1 for not.
    // An open socket is reported as connected without a new connection.
    if (!code)
        return E_INVALIDARG;
    if (!m_socket.IsClosed()) {
        *code = 0;
        return S_OK;
    }
    FaultPoint("channel.connect");
    m_socket.Close();
    if (m_socket.Connect(m_serverPort, m_serverHost)) {
        XLog(64, L"COmbiDataUpload::ConnectServer 连接成功，调用on_server_connect回调其他模块，当前线程ID:%d",
             static_cast<int>(GetCurrentThreadId()));
        XLog(64, L"COmbiDataUpload::ConnectServer 连接成功，调用on_server_connect回调其他模块结束");
        *code = 0;
    } else {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"TryConnect: the sheet server cannot be reached");
        XLog(64, L"COmbiDataUpload::ConnectServer连接失败22222");
        *code = 1;
    }
    return S_OK;
}

bool COmbiDataUpload::ConnectServer(const char* userId, const char* ticket, int* result)
{
    const StepLock step = BeginStep();
    XLog(64, L"COmbiDataUpload::ConnectServer开始被调用");
    // Credentials are stored before any attempt, so later starts and reconnects use them even if
    // every attempt fails.
    SetCredentials(userId, ticket);
    memset(m_reply, 0, sizeof(m_reply));
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        int code = 1;
        // While an abort is pending no connection is tried and code stays 1. The result slot holds
        // the last attempt's code.
        if (!m_abort.IsSet())
            TryConnect(&code);
        XLog(64, L"第%d次连接服务器，返回码：%d", attempt, code);
        if (result)
            *result = code;
        // The loop ends on success, after ten attempts or when a pause returns false; the return
        // value is true whichever way it ends.
        if (code == 0 || !m_abort.Pause(kPauseStep * attempt))
            break;
    }
    return true;
}

bool COmbiDataUpload::TryConnectServer(const char* userId, const char* ticket, int* result)
{
    const StepLock step = BeginStep(true);
    // A busy channel only records the credentials and reports false; the running step or a later
    // one uses them.
    if (!step.owns_lock()) {
        SetCredentials(userId, ticket);
        return false;
    }
    return ConnectServer(userId, ticket, result);
}

bool COmbiDataUpload::StartUploadWithRetry(BSTR planId, IDataStruct** record)
{
    const StepLock step = BeginStep();
    // Each answer replaces the one handed out before, so the caller sees the last attempt's
    // record. An attempt that yields no record hands out nothing and only pauses.
    for (int attempt = 1; attempt <= kAttempts && !m_abort.IsSet(); ++attempt) {
        CComPtr<IDataStruct> answer;
        if (SUCCEEDED(StartUpload(planId, &answer)) && answer) {
            const LONG code = ErrorCodeOf(answer);
            XLog(64, L"第%d次发送上传协议，状态码：%d", attempt, static_cast<int>(code));
            HandOut(answer, record);
            if (code == 0)
                break;
        }
        if (!m_abort.Pause(kPauseStep * attempt))
            break;
    }
    return true;
}

HRESULT COmbiDataUpload::StartUpload(BSTR planId, IDataStruct** record)
{
    if (!record || !planId) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"StartUpload: NULL plan id or record");
        return E_INVALIDARG;
    }
    CComPtr<IDataStruct> answer;
    HRESULT hr = NewRecord(&answer);
    if (FAILED(hr)) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"StartUpload: no record");
        return hr;
    }
    FaultPoint("channel.start");
    int code = 0;
    // code stays 0 when the socket is already open, so the start is sent on the open connection.
    if (m_socket.IsClosed())
        TryConnect(&code);
    std::string taskId;
    if (code == 0 && send_start_upload(WideToUtf8(planId), taskId) == 0) {
        // taskId holds all 32 bytes with trailing zeros. c_str() cuts it at the first zero, so a
        // task id "ab12" reaches the record as L"ab12".
        answer->SetString(L"taskId", CComBSTR(AnsiToWide(taskId.c_str()).c_str()));
        answer->SetString(L"url", L"");
        answer->SetInt(L"errorCode", 0);
    } else {
        answer->SetInt(L"errorCode", 1);
    }
    *record = answer.Detach();
    // Once the arguments are valid the result is S_OK; whether the start worked is known only from
    // errorCode.
    return S_OK;
}

int COmbiDataUpload::send_start_upload(const std::string& planId, std::string& taskId)
{
    memset(m_reply, 0, sizeof(m_reply));
    std::string userId, ticket;
    Credentials(userId, ticket);
    // An empty ticket is asserted but still sent, with length byte 0.
    if (ticket.empty())
        OMBI_ASSERT_OUT(kSourceFile, L"", L"send_start_upload: empty ticket");
    // A ticket longer than 255 bytes is cut, so that its length fits the single length byte.
    const size_t ticketLength = ticket.size() < kMaxTicket ? ticket.size() : kMaxTicket;
    std::vector<BYTE> command(kStartFixed + ticketLength, 0);
    command[0] = kStartCommand;
    PutField(&command[1], kPlanIdWidth, planId);
    PutField(&command[1 + kPlanIdWidth], kUserIdWidth, userId);
    command[1 + kPlanIdWidth + kUserIdWidth] = static_cast<BYTE>(ticketLength);
    PutField(&command[kStartFixed], ticketLength, ticket);

    // A partial send counts as failure.
    if (m_socket.SendProc(command.data(), static_cast<int>(command.size())) != static_cast<int>(command.size()))
        return -1;
    CComPtr<IGeneralBuffer> reply;
    if (FAILED(m_socket.RecvProc(kStartReply, &reply)) || !reply)
        return -1;
    BYTE* bytes = nullptr;
    ULONG length = 0;
    reply->GetBuffer(&bytes);
    reply->GetLength(&length);
    // A reply that ends before the task id, or whose task id is empty, names no task: zips and
    // the stop would go nowhere.
    if (length <= 2 || bytes[2] == 0) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"send_start_upload: reply without a task id");
        return -1;
    }
    // At most 34 bytes are kept. A shorter reply leaves the rest of m_reply zero, since it was
    // cleared at the start.
    memcpy(m_reply, bytes, length < static_cast<ULONG>(kStartReply) ? length : kStartReply);
    // Bytes that did not arrive stay zero: the task id keeps its full width.
    m_taskId.assign(reinterpret_cast<const char*>(m_reply) + 2, kTaskIdWidth);
    taskId = m_taskId;
    XLog(32, L"send_start_upload userid:%hs ticket length:%d taskid:%hs", userId.c_str(),
         static_cast<int>(ticket.size()), m_taskId.c_str());
    return 0;
}

HRESULT COmbiDataUpload::FailedUpload(const std::wstring& path, IDataStruct** record)
{
    CComPtr<IDataStruct> answer;
    const HRESULT hr = NewRecord(&answer);
    // With a null record nothing is handed out and E_INVALIDARG is returned; the CComPtr drops the
    // local reference.
    if (FAILED(hr) || !record)
        return FAILED(hr) ? hr : E_INVALIDARG;
    answer->SetString(L"filePath", path.c_str());
    answer->SetInt(L"errorCode", 1);
    HandOut(answer, record);
    return S_OK;
}

HRESULT COmbiDataUpload::UploadFile(const std::string& taskId, const std::vector<std::string>& files, IDataStruct** record)
{
    const StepLock step = BeginStep();
    // The task id and the zip path are kept in members because send_upload_zip reads them from
    // there, not from arguments.
    m_taskId = taskId;
    XLog(64, L"上传文件，开始打包");
    std::string zipPath;
    const HRESULT packed = _DoPacket(files, zipPath);
    m_zipPath = zipPath;
    const std::wstring widePath = AnsiToWide(zipPath);
    XLog(64, L"上传文件，打包结束，路径为：%hs", zipPath.c_str());
    XLog(64, L"上传文件，转换打包文件路径为：%s", widePath.c_str());
    // Nothing whole to send, or the channel is being cut: the pair goes back to the caller as
    // failed.
    if (FAILED(packed) || zipPath.empty() || m_abort.IsSet())
        return FailedUpload(widePath, record);
    XLog(64, L"上传文件，开始调用网络函数进行上传操作：%hs", zipPath.c_str());
    // A SendZip that cannot produce a record returns at once. Otherwise each attempt's record is
    // handed out, and a nonzero errorCode leads to a closed socket, a pause and a full
    // reconnection with the stored credentials before the next attempt.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        CComPtr<IDataStruct> answer;
        const HRESULT hr = SendZip(widePath, &answer);
        if (FAILED(hr) || !answer) {
            OMBI_ASSERT_OUT(kSourceFile, L"", L"UploadFile: SendZip failed");
            return FAILED(hr) ? hr : E_FAIL;
        }
        const LONG code = ErrorCodeOf(answer);
        XLog(64, L"第%d次上传文件内容，状态码：%d", attempt, static_cast<int>(code));
        if (record)
            HandOut(answer, record);
        if (code == 0)
            break;
        // Closing drops whatever part of the zip was already sent, so the next attempt starts on a
        // fresh connection.
        m_socket.Close();
        if (!m_abort.Pause(kPauseStep * attempt))
            break;
        std::string userId, ticket;
        Credentials(userId, ticket);
        int connected = 1;
        ConnectServer(userId.c_str(), ticket.c_str(), &connected);
        if (m_abort.IsSet())
            break;
    }
    XLog(64, L"上传文件，结束调用网络函数进行上传操作：%hs", zipPath.c_str());
    // S_OK even after ten failed attempts: the caller reads the outcome from errorCode in the
    // record.
    return S_OK;
}

HRESULT COmbiDataUpload::SendZip(const std::wstring& path, IDataStruct** record)
{
    if (!record) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendZip: NULL record");
        return E_INVALIDARG;
    }
    CComPtr<IDataStruct> answer;
    const HRESULT hr = NewRecord(&answer);
    if (FAILED(hr)) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendZip: no record");
        return hr;
    }
    answer->SetString(L"filePath", path.c_str());
    int code = 0;
    LONG errorCode = 0;
    // The steps run in order and stop at the first failure: connect only if the socket is closed,
    // then send the header, then the body. Any failure sets errorCode to 1 while the call itself
    // still returns S_OK.
    if (m_socket.IsClosed() && (FAILED(TryConnect(&code)) || code != 0))
        errorCode = 1;
    else if (send_upload_zip() != 0)
        errorCode = 1;
    else if (FAILED(SendFileContent(path.c_str())))
        errorCode = 1;
    answer->SetInt(L"errorCode", errorCode);
    *record = answer.Detach();
    return S_OK;
}

int COmbiDataUpload::send_upload_zip()
{
    XLog(32, L"send_upload_zip");
    BYTE header[kZipHeaderSize] = {};
    header[0] = kZipCommand;
    PutField(&header[1], kTaskIdWidth, m_taskId);
    std::string name;
    GetFileNameFromPath(m_zipPath, name);
    if (name.empty())
        OMBI_ASSERT_OUT(kSourceFile, L"", L"send_upload_zip: no file name");
    PutField(&header[1 + kTaskIdWidth + 8], kNameWidth, name);

    FILE* zip = fopen(m_zipPath.c_str(), "rb");
    if (!zip) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"send_upload_zip: the zip file cannot be opened");
        return -1;
    }
    // The length is measured here for the header; SendFileContent later reads the size again and
    // streams that many bytes.
    _fseeki64(zip, 0, SEEK_END);
    const long long end = _ftelli64(zip);
    fclose(zip);
    const unsigned long long length = end > 0 ? static_cast<unsigned long long>(end) : 0;
    // An empty zip is asserted, but its header is still sent.
    if (length == 0)
        OMBI_ASSERT_OUT(kSourceFile, L"", L"send_upload_zip: empty zip file");
    // The length goes in big-endian order: 70000 (0x11170) becomes 00 00 00 00 00 01 11 70.
    for (int index = 0; index < 8; ++index)
        header[1 + kTaskIdWidth + index] = static_cast<BYTE>(length >> (8 * (7 - index)));

    // Only the header is sent here; SendFileContent sends the body on the same connection.
    if (m_socket.SendProc(header, static_cast<int>(sizeof(header))) != static_cast<int>(sizeof(header)))
        return -1;
    XLog(32, L"send_upload_zip taskid:%hs zip name:%hs zip length:%d", m_taskId.c_str(), name.c_str(),
         static_cast<int>(length));
    return 0;
}

HRESULT COmbiDataUpload::SendFileContent(const wchar_t* path)
{
    if (!path) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendFileContent: NULL path");
        return E_INVALIDARG;
    }
    std::vector<BYTE> piece;
    try {
        // The 64 KiB buffer is allocated once per file, and a failed allocation is reported rather
        // than thrown.
        piece.resize(kBodyPiece);
    } catch (const std::bad_alloc&) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendFileContent: no buffer");
        return E_FAIL;
    }
    ULONG length = 0;
    // The size read here drives the loop: a 150000-byte file goes out in pieces of 65536, 65536
    // and 18928 bytes.
    QuarneBase::GetFileSize(path, &length);
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return E_FAIL;
    ULONG total = 0;
    while (total < length) {
        const ULONG wanted = length - total < kBodyPiece ? length - total : static_cast<ULONG>(kBodyPiece);
        const size_t read = fread(piece.data(), 1, wanted, file);
        // A file that shrank can never reach its announced length.
        if (read == 0 || m_socket.SendProc(piece.data(), static_cast<int>(read)) != static_cast<int>(read)) {
            fclose(file);
            return E_FAIL;
        }
        total += static_cast<ULONG>(read);
    }
    fclose(file);
    CComPtr<IGeneralBuffer> reply;
    // Only the arrival of the 2-byte reply is checked; its content is not examined.
    const HRESULT hr = m_socket.RecvProc(kShortReply, &reply);
    if (FAILED(hr)) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendFileContent: no zip reply");
        return hr;
    }
    return S_OK;
}

void COmbiDataUpload::StopUpload(const std::string& taskId)
{
    const StepLock step = BeginStep();
    m_taskId = taskId;
    FaultPoint("channel.stop");
    // A channel cut short reports the stop as failed, as after its last attempt.
    for (int attempt = 1; attempt <= kAttempts && !m_abort.IsSet(); ++attempt) {
        int code = 0;
        if (m_socket.IsClosed())
            TryConnect(&code);
        // Success returns without a callback here, because send_stop_upload has already fired the
        // acknowledged stop.
        if (code == 0 && send_stop_upload() == 0)
            return;
        XLog(64, L"第%d次执行停止上传协议失败", attempt);
        if (!m_abort.Pause(kPauseStep * attempt))
            break;
    }
    // Reached after the last attempt, a pending abort or a pause that returned false; the library
    // is told of a network failure.
    CallbackCenter::GetInstance()->FireUploadStop(kStopNetworkFailure, "");
}

int COmbiDataUpload::send_stop_upload()
{
    BYTE command[kStopSize] = {};
    command[0] = kStopCommand;
    PutField(&command[1], kTaskIdWidth, m_taskId);
    if (m_socket.SendProc(command, static_cast<int>(sizeof(command))) != static_cast<int>(sizeof(command)))
        return -1;
    XLog(32, L"send_stop_upload:%hs", m_taskId.c_str());
    CComPtr<IGeneralBuffer> reply;
    if (FAILED(m_socket.RecvProc(kShortReply, &reply)) || !reply)
        return -1;
    BYTE* bytes = nullptr;
    ULONG length = 0;
    reply->GetBuffer(&bytes);
    reply->GetLength(&length);
    // A short stop reply is asserted but still treated as an acknowledgement.
    if (length != static_cast<ULONG>(kShortReply))
        OMBI_ASSERT_OUT(kSourceFile, L"", L"send_stop_upload: short stop reply");
    // Up to two reply bytes go to the end of m_reply, and the log shows the last of them.
    memcpy(m_reply + kReplySize - kShortReply, bytes, length < 2 ? length : 2);
    XLog(32, L"recv stop response:%d", static_cast<int>(m_reply[kReplySize - 1]));
    CallbackCenter::GetInstance()->FireUploadStop(kStopAcknowledged, "");
    return 0;
}

HRESULT COmbiDataUpload::_DoPacket(const std::vector<std::string>& files, std::string& zipPath)
{
    if (files.empty()) {
        XLog(64, L"调用_DoPacket打包失败，文件长度为：%d", 0);
        return E_FAIL;
    }
    FaultPoint("channel.pack");
    CJPEGFile checker;
    bool intact = false;
    // Each pass stops at the first file that fails the check; a failing pass is followed by a 100
    // ms pause. So at most 11 passes and 11 pauses, about 1.1 s, are spent waiting for files still
    // being written.
    for (int pass = 0; pass < kCheckPasses && !intact; ++pass) {
        intact = true;
        for (const std::string& file : files) {
            if (FAILED(checker.Check(file.c_str()))) {
                XLog(64, L"检测到破图，第%d次检测：文件名：%hs", pass, file.c_str());
                intact = false;
                break;
            }
        }
        // A pause that returns false ends packing with E_FAIL before anything is zipped.
        if (!intact && !m_abort.Pause(kCheckPause))
            return E_FAIL;
    }
    // Files that still fail after every pass are only logged, with the whole list, and packing
    // goes ahead.
    if (!intact) {
        XLog(64, L"检查到破图包");
        for (const std::string& file : files)
            XLog(64, L"检测到破图，：%hs", file.c_str());
    }

    // PackFiles writes the zip path into this buffer through target. The buffer starts zeroed, so
    // a call that writes nothing leaves an empty path.
    char buffer[OMBI_ZIP_PATH_BUFFER_SIZE] = {};
    char* target = buffer;
    std::vector<const char*> list;
    // The pointers stay valid while files lives, which covers the PackFiles call.
    for (const std::string& file : files)
        list.push_back(file.c_str());
    const HRESULT packed = m_client ? m_client->PackFiles(GetTempDir().c_str(), list.data(), static_cast<int>(list.size()), &target)
                                    : E_POINTER;
    zipPath = buffer;
    XLog(64, L"打包文件路径：%hs 文件大小：%I64d", zipPath.c_str(), LoggedFileSize(zipPath));
    // An image that could not be read whole makes no zip worth sending.
    return packed == S_OK && !zipPath.empty() ? S_OK : E_FAIL;
}
