// Sockets come in through POCO: winsock2.h goes before windows.h.
#include <winsock2.h>

#include "LocalServerClient.h"

#include <Poco/Exception.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "IDLImpl/OmbiClientImpl/JsonLib.h"

// Tests compare reply bodies against these byte for byte, so the three-space indent and the final
// newline count.
const char kStartJson[] = "{\n   \"data\" : null,\n   \"error\" : 0,\n   \"message\" : \"ok\"\n}\n";
const char kStartedPage[] = "<h1>Ombi Projector startted!</h1>";
const char kFailedPage[] = "<h1>Ombi Projector failed to start!</h1>";
const char kUnknownPage[] = "<h1>Ombi projector unknown request!</h1>";

// Records the request under the mutex, then passes it to RecordingSink unchanged. Null BSTRs
// become "(null)", a null record leaves param as the text null, and threadId lets tests tell the
// server's thread from their own.
HRESULT ProjectorSink::OnHttpRequest(int reserved, BSTR module, BSTR action, IDataStruct* param)
{
    Request request;
    request.module = module ? module : L"(null)";
    request.action = action ? action : L"(null)";
    request.param = "null";
    if (param)
        StructDataToJsonString(request.param, param);
    request.threadId = GetCurrentThreadId();
    {
        // The server calls this from its own threads while the test thread reads through Requests,
        // so each access to m_requests takes m_mutex.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_requests.push_back(request);
    }
    return RecordingSink::OnHttpRequest(reserved, module, action, param);
}

std::vector<ProjectorSink::Request> ProjectorSink::Requests() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_requests;
}

void ProjectorSink::Clear()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_requests.clear();
}

namespace {

void ParseReply(RawReply& reply)
{
    std::string bytes = reply.bytes;
    // Interim answers ("100 Continue") come before the real one.
    while (bytes.compare(0, 10, "HTTP/1.1 1") == 0 && bytes.find("\r\n\r\n") != std::string::npos)
        bytes.erase(0, bytes.find("\r\n\r\n") + 4);
    // Without a recognizable status line, status stays 0, which the fuzz test counts as a silent
    // close.
    if (bytes.compare(0, 9, "HTTP/1.1 ") == 0 || bytes.compare(0, 9, "HTTP/1.0 ") == 0)
        reply.status = atoi(bytes.c_str() + 9);
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos)
        return;
    reply.body = bytes.substr(end + 4);
    const std::string head = bytes.substr(0, end);
    const std::string key = "\r\nContent-Type: ";
    const size_t at = head.find(key);
    if (at != std::string::npos) {
        const size_t start = at + key.size();
        // The key needs a preceding CRLF, so the status line never matches. For the last header,
        // find returns npos and substr clamps the value to the end of head.
        reply.contentType = head.substr(start, head.find("\r\n", start) - start);
    }
}

}  // namespace

RawReply Exchange(const std::string& request, int waitMs, size_t pieceSize, int pauseMs, bool keepOpen)
{
    Poco::Net::initializeNetwork();
    RawReply reply;
    Poco::Net::StreamSocket socket;
    try {
        socket.connect(Poco::Net::SocketAddress("127.0.0.1", kLocalServerPort), Poco::Timespan(5, 0));
        reply.connected = true;
        // With pieceSize 0 the whole request goes as one piece, and an empty request sends
        // nothing. Example: 10 bytes in pieces of 3 go as 3, 3, 3, 1, with pauses after the first
        // three only.
        const size_t step = pieceSize ? pieceSize : request.size();
        for (size_t sent = 0; sent < request.size(); sent += step) {
            const size_t count = std::min(step, request.size() - sent);
            size_t done = 0;
            // sendBytes may take fewer bytes than offered, so each piece is resent from where it
            // stopped.
            while (done < count)
                done += static_cast<size_t>(socket.sendBytes(request.data() + sent + done, static_cast<int>(count - done)));
            if (pauseMs && sent + step < request.size())
                Sleep(static_cast<DWORD>(pauseMs));
        }
        if (!keepOpen)
            socket.shutdownSend();
        // 1500 ms becomes 1 s plus 500000 us.
        socket.setReceiveTimeout(Poco::Timespan(static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000));
        char buffer[4096];
        for (;;) {
            const int received = socket.receiveBytes(buffer, sizeof(buffer));
            if (received <= 0) {
                reply.closedByServer = true;
                break;
            }
            reply.bytes.append(buffer, static_cast<size_t>(received));
        }
    } catch (const Poco::TimeoutException&) {
    } catch (const Poco::Exception&) {
        // Reset by the server or refused: what was received stands.
        reply.closedByServer = reply.connected;
    }
    // Parsing runs on whatever arrived: after a timeout closedByServer stays false, and after a
    // refused connect connected stays false too.
    ParseReply(reply);
    return reply;
}

std::string Request(const std::string& method, const std::string& target, const std::string& body)
{
    // Content-Type and Content-Length are added only for a nonempty body; an 8-byte body gets
    // Content-Length: 8.
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8082\r\n";
    if (!body.empty())
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

bool WaitForServer(int timeoutMs, bool up)
{
    Poco::Net::initializeNetwork();
    const DWORD start = GetTickCount();
    for (;;) {
        bool accepted = false;
        try {
            Poco::Net::StreamSocket socket;
            // Each attempt may take up to a second, so a call can overrun timeoutMs by about that
            // much; at least one attempt is always made.
            socket.connect(Poco::Net::SocketAddress("127.0.0.1", kLocalServerPort), Poco::Timespan(1, 0));
            accepted = true;
        } catch (const Poco::Exception&) {
        }
        // Succeeds once the port matches up: accepting when waiting for start, refusing when
        // waiting for it to be free.
        if (accepted == up)
            return true;
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs))
            return false;
        Sleep(50);
    }
}
