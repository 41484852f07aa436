#include "UploadSocketEx.h"

#include <winsock2.h>
#include <mstcpip.h>

#include <mutex>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/SocketAddress.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"
#include "XLog.h"
#include "StringHelper.h"
#include "UploadAbort.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\OmbiClientImpl\\UploadSocketEx";
const DWORD kTimeoutMilliseconds = 10000;
// How long a wait for the network may go without looking at the abort switch.
const DWORD kSliceMilliseconds = 50;
const ULONG kKeepAliveMilliseconds = 1000;
// How long the rest of a reply that came in pieces is waited for after its last piece.
const DWORD kReplyGapMilliseconds = 250;

// POCO's texts are UTF-8.
CComBSTR Text(const std::string& utf8)
{
    CComBSTR text;
    text.Attach(Utf8ToBstr(utf8.c_str()));
    return text;
}

const wchar_t* Safe(const CComBSTR& text)
{
    return text ? static_cast<const wchar_t*>(text) : L"";
}

}  // namespace

CTransportSocket::CTransportSocket(const CUploadAbort* abort) : m_abort(abort)
{
    static std::once_flag network;
    std::call_once(network, [] { Poco::Net::initializeNetwork(); });
}

CTransportSocket::~CTransportSocket()
{
    Close();
}

bool CTransportSocket::Aborted() const
{
    return m_abort && m_abort->IsSet();
}

CTransportSocket::Wait CTransportSocket::WaitFor(Mode mode, DWORD timeoutMilliseconds)
{
    const SOCKET socket = m_socket.impl()->sockfd();
    if (socket == INVALID_SOCKET)
        return kFailed;
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        if (Aborted())
            return kCut;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return kTimedOut;
        const ULONGLONG left = deadline - now;
        const DWORD slice = left < kSliceMilliseconds ? static_cast<DWORD>(left) : kSliceMilliseconds;
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        timeval wait = {0, static_cast<long>(slice) * 1000};
        // A connect that failed is reported in the exception set.
        const int count = select(0, mode == kRead ? &ready : nullptr, mode == kRead ? nullptr : &ready,
                                 mode == kConnect ? &failed : nullptr, &wait);
        if (count == SOCKET_ERROR)
            return kFailed;
        if (count > 0)
            return mode == kConnect && FD_ISSET(socket, &failed) ? kFailed : kReady;
    }
}

bool CTransportSocket::Connect(int port, const std::string& host)
{
    if (Aborted()) {
        m_closed = true;
        XLog(32, L"连接服务器返回：%s", L"失败");
        return false;
    }
    try {
        const Poco::Net::SocketAddress address(host, static_cast<Poco::UInt16>(port));
        m_socket = Poco::Net::StreamSocket(address.family());
        // From here on the socket never blocks.
        m_socket.connectNB(address);
        const Wait wait = WaitFor(kConnect, kTimeoutMilliseconds);
        if (wait == kTimedOut)
            throw Poco::TimeoutException("connect timed out", address.toString());
        if (wait == kCut)
            throw Poco::Net::NetException("connect cut short", address.toString());
        const int error = m_socket.impl()->socketError();
        if (wait == kFailed || error != 0)
            throw Poco::Net::NetException("connect failed", address.toString(), error ? error : WSAECONNREFUSED);
        m_socket.setKeepAlive(true);
        // Every command is a request answered by a short reply. With Nagle's rule the last short
        // piece of a zip waits for the server's delayed acknowledgement before it is sent, which
        // stalled every zip for tens of milliseconds.
        m_socket.setNoDelay(true);
        tcp_keepalive values = {1, kKeepAliveMilliseconds, kKeepAliveMilliseconds};
        DWORD returned = 0;
        WSAIoctl(m_socket.impl()->sockfd(), SIO_KEEPALIVE_VALS, &values, sizeof(values), nullptr, 0, &returned,
                 nullptr, nullptr);
        m_closed = false;
        XLog(32, L"连接服务器返回：%s", L"成功");
        return true;
    } catch (const Poco::Net::NetException& e) {
        m_closed = true;
        OMBI_ASSERT_OUT(kSourceFile, L"", L"Connect: network exception");
        XLog(64, L"Connect 连接服务器异常：%d", e.code());
    } catch (const Poco::IOException& e) {
        m_closed = true;
        OMBI_ASSERT_OUT(kSourceFile, L"", L"Connect: I/O exception");
        XLog(64, L"Poco Connect IO异常：%d", e.code());
    } catch (const Poco::Exception& e) {
        m_closed = true;
        OMBI_ASSERT_OUT(kSourceFile, L"", L"Connect: exception");
        XLog(64, L"Poco Connect Exception 通用异常：%d 错误描述： %s", e.code(), Safe(Text(e.displayText())));
    }
    XLog(32, L"连接服务器返回：%s", L"失败");
    return false;
}

void CTransportSocket::Close()
{
    m_closed = true;
    try {
        m_socket.close();
    } catch (const Poco::Net::NetException& e) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"Close: network exception");
        XLog(64, L"Close 关闭长连接异常：%d", e.code());
    } catch (const Poco::IOException& e) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"Close: I/O exception");
        XLog(64, L"Close Poco IO异常：%d", e.code());
    } catch (const Poco::Exception& e) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"Close: exception");
        XLog(64, L"Close Poco Exception通用异常：%d", e.code());
    }
}

void CTransportSocket::DiscardStale()
{
    // Commands and replies strictly alternate: whatever is waiting before a command is the tail of
    // an earlier reply, and must never be read as the answer to this one.
    try {
        BYTE sink[512];
        for (int waiting = m_socket.available(); waiting > 0; waiting = m_socket.available()) {
            const int dropped = m_socket.receiveBytes(sink, waiting < static_cast<int>(sizeof(sink)) ? waiting : static_cast<int>(sizeof(sink)), 0);
            if (dropped <= 0)
                break;
            XLog(64, L"丢弃服务器多余的应答数据：%d字节", dropped);
        }
    } catch (const Poco::Exception& e) {
        XLog(64, L"DiscardStale 读取多余应答异常：%d", e.code());
    }
}

int CTransportSocket::SendProc(const BYTE* data, int count)
{
    int sent = 0;
    DiscardStale();
    try {
        while (sent < count) {
            const int once = m_socket.sendBytes(data + sent, count - sent, 0);
            if (once > 0) {
                sent += once;
                continue;
            }
            if (once == 0)
                break;
            // The system's buffer is full: wait until the server has taken some of it.
            const Wait wait = WaitFor(kWrite, kTimeoutMilliseconds);
            if (wait == kTimedOut) {
                XLog(64, L"SendProc 发送数据超时");
                break;
            }
            if (wait != kReady) {
                XLog(64, wait == kCut ? L"SendProc 发送数据被中止" : L"SendProc 发送数据失败");
                break;
            }
        }
    } catch (const Poco::Net::NetException& e) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendProc: network exception");
        XLog(64, L"SendProc NetException发送数据异常：%d 消息内容：%s", e.code(), Safe(Text(e.displayText())));
    } catch (const Poco::IOException& e) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendProc: I/O exception");
        XLog(64, L"SendProc IO发送数据异常：%d 消息内容：%s", e.code(), Safe(Text(e.displayText())));
    } catch (const Poco::Exception& e) {
        OMBI_ASSERT_OUT(kSourceFile, L"", L"SendProc: exception");
        XLog(64, L"SendProc NetException通用异常：%d 消息内容：%s", e.code(), Safe(Text(e.displayText())));
    }
    // A connection that failed a send is not used again: the next step connects anew.
    if (sent < count)
        Close();
    return sent;
}

HRESULT CTransportSocket::RecvProc(int expected, IGeneralBuffer** buffer)
{
    if (!buffer)
        return E_INVALIDARG;
    if (m_closed || expected <= 0)
        return E_FAIL;
    std::vector<BYTE> bytes(static_cast<size_t>(expected), 0);
    int received = -1;
    bool peerClosed = false;
    // A connection whose reply failed or timed out is closed: a late reply must never be read as
    // the answer to a later command, and the next step connects anew.
    try {
        while (received < 0) {
            const Wait wait = WaitFor(kRead, kTimeoutMilliseconds);
            if (wait == kTimedOut)
                throw Poco::TimeoutException("no reply", WSAETIMEDOUT);
            if (wait == kCut) {
                XLog(64, L"RecvProc 接收数据被中止");
                Close();
                return E_FAIL;
            }
            if (wait != kReady)
                throw Poco::Net::NetException("receive failed", WSAGetLastError());
            // -1: nothing to read after all; wait again.
            received = m_socket.receiveBytes(bytes.data(), expected, 0);
        }
        // A reply may come in pieces: take the rest while it keeps coming, so that its tail is
        // not left behind to be read as the next reply.
        while (received > 0 && received < expected) {
            const Wait wait = WaitFor(kRead, kReplyGapMilliseconds);
            if (wait == kCut) {
                Close();
                return E_FAIL;
            }
            if (wait != kReady)
                break;
            const int more = m_socket.receiveBytes(bytes.data() + received, expected - received, 0);
            if (more == 0) {
                // The server closed after its reply: keep the reply, connect anew for the next step.
                peerClosed = true;
                break;
            }
            if (more > 0)
                received += more;
        }
    } catch (const Poco::RuntimeException& e) {
        XLog(64, L"RecvProc RuntimeException 接收数据异常（可能是网络被服务器断开，或客户端主动退出客堂）：%d", e.code());
        Close();
        return E_FAIL;
    } catch (const Poco::Exception& e) {
        XLog(64, L"CTransportSocket::RecvProc Exception：%d,msg:%s", e.code(), Safe(Text(e.name())));
        Close();
        return E_FAIL;
    }
    if (received <= 0) {
        Close();
        return E_FAIL;
    }
    if (peerClosed) {
        Close();
    } else if (received < expected) {
        // The rest of the reply may still come, and would then be read as the answer to the next
        // command: this connection is not used again, the next step connects anew.
        XLog(64, L"RecvProc 应答不完整：%d/%d字节，关闭连接", received, expected);
        Close();
    } else {
        DiscardStale();
    }
    CComPtr<IGeneralBuffer> result;
    HRESULT hr = QuarneBase::CreateObjectNative(CLSID_GeneralBuffer, IID_IGeneralBuffer, reinterpret_cast<void**>(&result));
    if (SUCCEEDED(hr))
        hr = result->CopyFrom(bytes.data(), static_cast<ULONG>(received));
    if (FAILED(hr))
        return hr;
    *buffer = result.Detach();
    return S_OK;
}
