#include "UploadSocketEx.h"

#include <winsock2.h>
#include <mstcpip.h>

#include <mutex>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "XLog.h"
#include "StringHelper.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\OmbiClientImpl\\UploadSocketEx";
const Poco::Timespan kTimeout(10, 0);
const ULONG kKeepAliveMilliseconds = 1000;

void Report(int line, const wchar_t* message)
{
    QuarneBase::AssertOut(kSourceFile, line, L"", message);
}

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

CTransportSocket::CTransportSocket()
{
    static std::once_flag network;
    std::call_once(network, [] { Poco::Net::initializeNetwork(); });
}

CTransportSocket::~CTransportSocket()
{
    Close();
}

bool CTransportSocket::Connect(int port, const std::string& host)
{
    try {
        const Poco::Net::SocketAddress address(host, static_cast<Poco::UInt16>(port));
        m_socket = Poco::Net::StreamSocket();
        m_socket.connect(address, kTimeout);
        m_socket.setKeepAlive(true);
        // Every command is a request answered by a short reply. With Nagle's rule the last short
        // piece of a zip waits for the server's delayed acknowledgement before it is sent, which
        // stalled every zip for tens of milliseconds.
        m_socket.setNoDelay(true);
        m_socket.setReceiveTimeout(kTimeout);
        m_socket.setSendTimeout(kTimeout);
        tcp_keepalive values = {1, kKeepAliveMilliseconds, kKeepAliveMilliseconds};
        DWORD returned = 0;
        WSAIoctl(m_socket.impl()->sockfd(), SIO_KEEPALIVE_VALS, &values, sizeof(values), nullptr, 0, &returned,
                 nullptr, nullptr);
        m_closed = false;
        XLog(32, L"连接服务器返回：%s", L"成功");
        return true;
    } catch (const Poco::Net::NetException& e) {
        m_closed = true;
        Report(__LINE__, L"Connect: network exception");
        XLog(64, L"Connect 连接服务器异常：%d", e.code());
    } catch (const Poco::IOException& e) {
        m_closed = true;
        Report(__LINE__, L"Connect: I/O exception");
        XLog(64, L"Poco Connect IO异常：%d", e.code());
    } catch (const Poco::Exception& e) {
        m_closed = true;
        Report(__LINE__, L"Connect: exception");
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
        Report(__LINE__, L"Close: network exception");
        XLog(64, L"Close 关闭长连接异常：%d", e.code());
    } catch (const Poco::IOException& e) {
        Report(__LINE__, L"Close: I/O exception");
        XLog(64, L"Close Poco IO异常：%d", e.code());
    } catch (const Poco::Exception& e) {
        Report(__LINE__, L"Close: exception");
        XLog(64, L"Close Poco Exception通用异常：%d", e.code());
    }
}

int CTransportSocket::SendProc(const BYTE* data, int count)
{
    int sent = 0;
    try {
        while (sent < count) {
            const int once = m_socket.sendBytes(data + sent, count - sent, 0);
            if (once <= 0)
                break;
            sent += once;
        }
    } catch (const Poco::Net::NetException& e) {
        Report(__LINE__, L"SendProc: network exception");
        XLog(64, L"SendProc NetException发送数据异常：%d 消息内容：%s", e.code(), Safe(Text(e.displayText())));
    } catch (const Poco::IOException& e) {
        Report(__LINE__, L"SendProc: I/O exception");
        XLog(64, L"SendProc IO发送数据异常：%d 消息内容：%s", e.code(), Safe(Text(e.displayText())));
    } catch (const Poco::Exception& e) {
        Report(__LINE__, L"SendProc: exception");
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
    int received = 0;
    // A connection whose reply failed or timed out is closed: a late reply must never be read as
    // the answer to a later command, and the next step connects anew.
    try {
        received = m_socket.receiveBytes(bytes.data(), expected, 0);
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
    CComPtr<IGeneralBuffer> result;
    HRESULT hr = QuarneBase::CreateObjectNative(CLSID_GeneralBuffer, IID_IGeneralBuffer, reinterpret_cast<void**>(&result));
    if (SUCCEEDED(hr))
        hr = result->CopyFrom(bytes.data(), static_cast<ULONG>(received));
    if (FAILED(hr))
        return hr;
    *buffer = result.Detach();
    return S_OK;
}
