// The local HTTP server on port 8082: projector requests from other software on this machine or
// the network, handed to the client object. Served by a small pool of its own, so that requests
// can never take the threads that the downloads need; a connection reaches a worker only once its
// request head has arrived, so clients that connect and send nothing cannot hold the workers.
#pragma once

#include <Poco/Util/ServerApplication.h>

class CHttpRequestProcess;

class CCorvaneHttpServer : public Poco::Util::ServerApplication {
public:
    enum {
        kPort = 8082,
        kBacklog = 64,
        // Worker threads and connections waiting for one; connections beyond are closed.
        kMaxThreads = 8,
        kMaxQueued = 64,
        // A client whose request head has not arrived after this long loses its connection.
        kTimeoutSeconds = 10,
    };

    CCorvaneHttpServer();
    ~CCorvaneHttpServer() override;

    // Serves until a termination request (ServerApplication::terminate), then stops the server
    // and returns 0. When the port cannot be bound it returns 0 at once without serving.
    // Runs on http_server_thread.
    int Run(CHttpRequestProcess* process);

    // Whether the last Run reached the termination wait.
    bool Served() const { return m_served; }

    // Consumes a termination request that no Run waited for.
    void TakeTerminationRequest() { waitForTerminationRequest(); }

private:
    bool m_served = false;
};
