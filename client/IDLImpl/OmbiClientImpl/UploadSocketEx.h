// The connection of one upload channel to the sheet server.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include <Poco/Net/StreamSocket.h>
#include <QuarneBase/IGeneralBuffer.h>

class CTransportSocket {
public:
    CTransportSocket();
    ~CTransportSocket();

    CTransportSocket(const CTransportSocket&) = delete;
    CTransportSocket& operator=(const CTransportSocket&) = delete;

    // Connects with a 10 s time-out and sets keep-alive, no send delay (Nagle off) and 10 s send
    // and receive time-outs.
    bool Connect(int port, const std::string& host);
    void Close();

    // Sends every byte, continuing after a partial send; returns the count sent, which is less
    // than count only when the connection failed.
    int SendProc(const BYTE* data, int count);

    // One receive of at most expected bytes into a new buffer. E_FAIL when the connection is
    // closed, ended or the receive timed out.
    HRESULT RecvProc(int expected, IGeneralBuffer** buffer);

    bool IsClosed() const { return m_closed; }

private:
    Poco::Net::StreamSocket m_socket;
    bool m_closed = true;
};
