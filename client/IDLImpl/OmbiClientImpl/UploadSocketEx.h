// The connection of one upload channel to the sheet server.
//
// The socket never blocks: connect, send and receive wait for the network in short slices, and
// between two slices they look at the channel's abort switch, so that a channel being deleted
// ends its step within a fraction of a second whatever the network does. The time-outs (10 s
// each for connect, send and receive) are kept by those waits.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>

#include <Poco/Net/StreamSocket.h>
#include <QuarneBase/IGeneralBuffer.h>

class CUploadAbort;

class CTransportSocket {
public:
    // abort (optional, borrowed): the switch that cuts every wait short.
    explicit CTransportSocket(const CUploadAbort* abort = nullptr);
    ~CTransportSocket();

    CTransportSocket(const CTransportSocket&) = delete;
    CTransportSocket& operator=(const CTransportSocket&) = delete;

    // Connects with a 10 s time-out and sets keep-alive and no send delay (Nagle off).
    bool Connect(int port, const std::string& host);
    void Close();

    // Sends every byte, continuing after a partial send; returns the count sent, which is less
    // than count only when the connection failed, stalled for 10 s or was cut.
    int SendProc(const BYTE* data, int count);

    // Receives a reply of at most expected bytes into a new buffer: waits up to 10 s for its first
    // bytes, then takes further pieces while they follow within a short gap. Bytes beyond expected
    // are dropped; a reply still short after the gap is returned as it is and its connection
    // closed. E_FAIL when the connection is closed, ended, timed out or was cut.
    HRESULT RecvProc(int expected, IGeneralBuffer** buffer);

    bool IsClosed() const { return m_closed.load(); }

private:
    enum Mode { kConnect, kWrite, kRead };
    enum Wait { kReady, kTimedOut, kCut, kFailed };
    // Waits until the socket is connected, writable or readable, in slices that look at the
    // abort switch.
    Wait WaitFor(Mode mode, DWORD timeoutMilliseconds);
    bool Aborted() const;
    // Drops bytes already waiting on the connection (the tail of an earlier, overlong reply).
    void DiscardStale();

    Poco::Net::StreamSocket m_socket;
    std::atomic<bool> m_closed{true};
    const CUploadAbort* m_abort;
};
