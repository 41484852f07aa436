#include "RequestHeadGate.h"

#include <algorithm>
#include <cstring>

#include <Poco/Exception.h>

namespace {

// A look at a connection whose head is still incomplete, at most this often.
const int kLookIntervalMs = 20;
// The longest wait in one poll, so that Stop is noticed.
const int kPollMs = 100;
// A head that has not grown for this long may go to a spare worker.
const DWORD kStalledMs = 300;
// The HTTP reader's own limit on the method; what goes beyond it is refused at once.
const size_t kMaxMethodLength = 32;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void CloseQuietly(Poco::Net::StreamSocket& socket)
{
    try {
        socket.close();
    } catch (const Poco::Exception&) {
    }
}

}  // namespace

bool RequestHeadReady(const char* bytes, size_t count)
{
    // The head ends with an empty line; a bare line feed ends a line as well.
    for (size_t index = 0; index + 1 < count; ++index) {
        if (bytes[index] != '\n')
            continue;
        if (bytes[index + 1] == '\n')
            return true;
        if (bytes[index + 1] == '\r' && index + 2 < count && bytes[index + 2] == '\n')
            return true;
    }
    // A method longer than any the reader takes.
    size_t start = 0;
    while (start < count && IsSpace(bytes[start]))
        ++start;
    if (count - start > kMaxMethodLength) {
        const char* end = bytes + start + kMaxMethodLength + 1;
        if (std::find_if(bytes + start, end, IsSpace) == end)
            return true;
    }
    return false;
}

CRequestHeadGate::CRequestHeadGate(Poco::Net::ServerSocket& socket, Handoff handoff, SpareWorker spare,
                                   int headTimeoutMs)
    : m_socket(socket), m_handoff(std::move(handoff)), m_spare(std::move(spare)), m_headTimeoutMs(headTimeoutMs),
      m_peek(kMaxHeadBytes)
{
}

CRequestHeadGate::~CRequestHeadGate()
{
    Stop();
}

void CRequestHeadGate::Start()
{
    m_socket.setBlocking(false);
    m_stop = false;
    m_thread = std::thread(&CRequestHeadGate::Loop, this);
}

void CRequestHeadGate::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Waiting& waiting : m_waiting)
        CloseQuietly(waiting.socket);
    m_waiting.clear();
}

void CRequestHeadGate::Loop()
{
    std::vector<WSAPOLLFD> polled;
    while (!m_stop) {
        // The listening socket first, then every connection that has sent nothing since its
        // last look; one with bytes pending would be readable at once, so it is looked at on
        // the short interval instead.
        polled.clear();
        polled.push_back(WSAPOLLFD{m_socket.impl()->sockfd(), POLLRDNORM, 0});
        bool pending = false;
        for (const Waiting& waiting : m_waiting) {
            const bool idle = waiting.seen == 0;
            pending = pending || !idle;
            polled.push_back(WSAPOLLFD{waiting.socket.impl()->sockfd(), static_cast<SHORT>(idle ? POLLRDNORM : 0), 0});
        }
        const int wait = pending ? kLookIntervalMs : kPollMs;
        if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), wait) == SOCKET_ERROR)
            Sleep(wait);
        if (m_stop)
            break;

        // Looks first, so that the indexes of the polled entries still match.
        std::vector<Waiting> kept;
        kept.reserve(m_waiting.size());
        for (size_t index = 0; index < m_waiting.size(); ++index) {
            if (!Look(m_waiting[index], polled[index + 1].revents))
                kept.push_back(std::move(m_waiting[index]));
        }
        m_waiting.swap(kept);
        if (polled[0].revents & (POLLRDNORM | POLLERR | POLLHUP))
            AcceptAll();
    }
}

void CRequestHeadGate::AcceptAll()
{
    for (;;) {
        Poco::Net::StreamSocket socket;
        try {
            socket = m_socket.acceptConnection();
        } catch (const Poco::Exception&) {
            return;  // nothing more to accept (or a connection that went before it was taken)
        }
        if (m_waiting.size() >= kMaxWaiting) {
            CloseQuietly(m_waiting.front().socket);
            m_waiting.erase(m_waiting.begin());
        }
        try {
            // The worker reads with the server's time-outs.
            socket.setBlocking(true);
            socket.setNoDelay(true);
        } catch (const Poco::Exception&) {
            CloseQuietly(socket);
            continue;
        }
        const DWORD now = GetTickCount();
        m_waiting.push_back(Waiting{socket, now, 0, now});
    }
}

void CRequestHeadGate::HandOver(Waiting& waiting)
{
    try {
        m_handoff(waiting.socket);
    } catch (const Poco::Exception&) {
        CloseQuietly(waiting.socket);
    }
}

bool CRequestHeadGate::Look(Waiting& waiting, short events)
{
    if (GetTickCount() - waiting.acceptedAt >= static_cast<DWORD>(m_headTimeoutMs)) {
        CloseQuietly(waiting.socket);
        return true;
    }
    if (waiting.seen == 0 && events == 0)
        return false;
    int available = 0;
    try {
        available = waiting.socket.available();
    } catch (const Poco::Exception&) {
        CloseQuietly(waiting.socket);
        return true;
    }
    // Readable with nothing to read: the client has gone, or is about to.
    if (available <= 0 && (events & (POLLRDNORM | POLLHUP | POLLERR))) {
        CloseQuietly(waiting.socket);
        return true;
    }
    // The client closed its side: the worker gets what there is and answers it.
    const bool ended = (events & (POLLHUP | POLLERR)) != 0;
    if (available == waiting.seen && !ended) {
        // A head that stopped short: its client may have closed its side, which a look cannot
        // tell from a pause; a spare worker reads on and finds out.
        if (GetTickCount() - waiting.changedAt < kStalledMs || !m_spare || !m_spare())
            return false;
        HandOver(waiting);
        return true;
    }
    waiting.changedAt = GetTickCount();
    waiting.seen = available;
    const int count = std::min(available, static_cast<int>(m_peek.size()));
    int peeked = count > 0 ? recv(waiting.socket.impl()->sockfd(), m_peek.data(), count, MSG_PEEK) : 0;
    if (peeked < 0)
        peeked = 0;
    if (!ended && peeked < static_cast<int>(m_peek.size()) && !RequestHeadReady(m_peek.data(), static_cast<size_t>(peeked)))
        return false;
    HandOver(waiting);
    return true;
}
