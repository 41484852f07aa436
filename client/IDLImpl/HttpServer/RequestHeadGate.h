// Accepts the local server's connections and holds each one, without a thread of its own, until
// its request head has arrived; only then does a worker take it. A client that connects and sends
// nothing, or trickles its head, so costs a socket and no worker, and cannot keep well-formed
// requests waiting. Connections whose head is not complete in time are closed.
//
// The head is looked at with MSG_PEEK and never taken off the socket: the worker reads the
// request as if it had accepted the connection itself.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

class CRequestHeadGate {
public:
    using Handoff = std::function<void(const Poco::Net::StreamSocket&)>;
    // Whether a worker may take a connection whose head has stopped short (a client that sent
    // part of a request and closed its side looks the same here): true only while most workers
    // are free, so that complete heads always find one.
    using SpareWorker = std::function<bool()>;

    enum {
        // Connections waiting for their head; when full, the one that has waited longest goes.
        kMaxWaiting = 256,
        // A head this long is handed over as it is: the worker reads the rest, or refuses it (a
        // request line this long is refused already).
        kMaxHeadBytes = 16 * 1024,
    };

    // socket: listening; handoff: gives a connection with its head to a worker.
    CRequestHeadGate(Poco::Net::ServerSocket& socket, Handoff handoff, SpareWorker spare, int headTimeoutMs);
    ~CRequestHeadGate();

    CRequestHeadGate(const CRequestHeadGate&) = delete;
    CRequestHeadGate& operator=(const CRequestHeadGate&) = delete;

    void Start();
    // Stops accepting and closes the connections still waiting. Idempotent.
    void Stop();

private:
    struct Waiting {
        Poco::Net::StreamSocket socket;
        DWORD acceptedAt;
        // Bytes seen on the last look; a look is repeated only when more have arrived.
        int seen;
        // When the count last changed.
        DWORD changedAt;
    };

    void Loop();
    void AcceptAll();
    // True when the connection left the gate (handed over or closed).
    bool Look(Waiting& waiting, short events);
    void HandOver(Waiting& waiting);

    Poco::Net::ServerSocket& m_socket;
    Handoff m_handoff;
    SpareWorker m_spare;
    int m_headTimeoutMs;
    std::vector<Waiting> m_waiting;
    std::vector<char> m_peek;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Whether the bytes received so far are a whole request head, or already show that they can
// never become one; either way a worker can deal with them without waiting for more.
bool RequestHeadReady(const char* bytes, size_t count);
