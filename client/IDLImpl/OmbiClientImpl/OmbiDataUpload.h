// One upload channel: a long-lived connection to the sheet server and the steps of the upload
// protocol that run over it. Every step holds the channel's step lock, so steps that two upload
// threads run on one channel never interleave their frames or close the socket under a send.
// What a caller may ask without waiting for another thread's step (is it connected, store the
// user id and ticket, close it, cut it short) takes no step lock.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QuarneBase/CallbackTimer.h>
#include <QuarneBase/IDataStruct.h>
#include <atl/atl.h>

#include "OmbiClient/IThinOmbiClient.h"
#include "UploadAbort.h"

class CTransportSocket;

class COmbiDataUpload {
public:
    static const int kDefaultPort = 15751;
    static const int kReplySize = 38;

    // Keeps the client object alive for as long as the channel exists.
    explicit COmbiDataUpload(IThinOmbiClient* client);
    virtual ~COmbiDataUpload();

    COmbiDataUpload(const COmbiDataUpload&) = delete;
    COmbiDataUpload& operator=(const COmbiDataUpload&) = delete;

    // Stores the user id and ticket and connects when closed: up to ten attempts. *result is 0
    // when connected, 1 when every attempt failed or the channel was cut short. Always true.
    // Waits for a step that another thread runs on this channel.
    bool ConnectServer(const char* userId, const char* ticket, int* result);

    // The same step for a caller that must not wait: false at once, *result untouched, when
    // another thread is inside a step on this channel (that step connects on its own).
    bool TryConnectServer(const char* userId, const char* ticket, int* result);

    // Connected as far as the channel knows, with no close pending. Never waits.
    bool IsConnected() const;

    // Stores the user id and ticket that the start command and later reconnects use. Never waits.
    void SetCredentials(const char* userId, const char* ticket);

    // The start command, up to ten attempts. *record: {errorCode 0, taskId, url ""} or
    // {errorCode 1}; untouched when no attempt produced a record. Always true.
    bool StartUploadWithRetry(BSTR planId, IDataStruct** record);

    // Packs the images and sends the zip, up to ten attempts with a full reconnect between two.
    // *record: {filePath, errorCode}.
    HRESULT UploadFile(const std::string& taskId, const std::vector<std::string>& files, IDataStruct** record);

    // The stop command, up to ten attempts; reports through CallbackCenter::FireUploadStop.
    void StopUpload(const std::string& taskId);

    // Closes the channel's connection; a closed channel reconnects on its next step. When another
    // thread is inside a step, the close is left to the start of the next step, without waiting.
    void Close();

    // Cuts the step in progress short and every later one, for good: waits for the network end
    // within a fraction of a second, pauses at once, and no further attempt is made. The steps
    // then report failure as after their last attempt. The channel is only deleted afterwards.
    void Abort();

    // The packing step: waits for the images to be complete and packs them into a new zip.
    HRESULT _DoPacket(const std::vector<std::string>& files, std::string& zipPath);

    const std::string& GetServerHost() const { return m_serverHost; }
    int GetServerPort() const { return m_serverPort; }
    const std::string& GetTaskId() const { return m_taskId; }

private:
    HRESULT TryConnect(int* code);
    HRESULT StartUpload(BSTR planId, IDataStruct** record);
    int send_start_upload(const std::string& planId, std::string& taskId);
    HRESULT SendZip(const std::wstring& path, IDataStruct** record);
    int send_upload_zip();
    HRESULT SendFileContent(const wchar_t* path);
    int send_stop_upload();
    void LoadServerSettings();
    // The step lock for the length of a step (try: only when free); taking it does a close asked
    // for while another step ran. A step that leaves by an exception closes the connection, on
    // which it may have sent part of a frame.
    class StepLock {
    public:
        StepLock(COmbiDataUpload& channel, bool tryOnly);
        ~StepLock();
        StepLock(const StepLock&) = delete;
        StepLock& operator=(const StepLock&) = delete;
        bool owns_lock() const { return m_lock.owns_lock(); }

    private:
        COmbiDataUpload& m_channel;
        std::unique_lock<std::recursive_mutex> m_lock;
        const int m_unwinding;
    };
    StepLock BeginStep(bool tryOnly = false);
    void Credentials(std::string& userId, std::string& ticket);
    // The record of an upload that sent nothing.
    HRESULT FailedUpload(const std::wstring& path, IDataStruct** record);
    HRESULT OnTimer(ULONG timerId, ULONG_PTR userData, ULONG tickCount);

    std::mutex m_credentialsLock;
    std::string m_userId;
    std::string m_ticket;
    std::string m_taskId;
    std::string m_zipPath;
    std::string m_serverHost;
    int m_serverPort = kDefaultPort;
    BYTE m_reply[kReplySize] = {};
    ULONG m_timerId = static_cast<ULONG>(-1);
    CUploadAbort m_abort;
    std::unique_ptr<CTransportSocket> m_socketHolder;
    CTransportSocket& m_socket;
    CComPtr<IThinOmbiClient> m_client;
    QuarneBase::CCallbackTimerPtr<COmbiDataUpload> m_timer;
    std::recursive_mutex m_stepLock;
    std::atomic<bool> m_closeAsked{false};
};
