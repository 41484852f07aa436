#include "CorvaneHttpServer.h"

#include <memory>

#include <Poco/Exception.h>
#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPServerConnectionFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServerDispatcher.h>
#include <Poco/ThreadPool.h>

#include "CorvaneHttpRequestHandlerFactory.h"
#include "RequestHeadGate.h"
#include "XLog.h"

CCorvaneHttpServer::CCorvaneHttpServer() = default;

CCorvaneHttpServer::~CCorvaneHttpServer() = default;

int CCorvaneHttpServer::Run(CHttpRequestProcess* process)
{
    m_served = false;
    try {
        Poco::Net::initializeNetwork();
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(kMaxThreads);
        params->setMaxQueued(kMaxQueued);
        params->setTimeout(Poco::Timespan(kTimeoutSeconds, 0));
        // One request per connection: a worker never waits on a client that keeps its
        // connection open after its answer.
        params->setKeepAlive(false);

        Poco::ThreadPool pool("http_server", 1, kMaxThreads);
        // Every IPv4 interface; no address reuse, so a port that is taken stays with its owner.
        Poco::Net::ServerSocket socket;
        socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), kPort), false);
        socket.listen(kBacklog);
        {
            CCorvaneHttpRequestHandlerFactory* handlers = new CCorvaneHttpRequestHandlerFactory(process);
            Poco::Net::HTTPRequestHandlerFactory::Ptr handlerFactory(handlers);
            Poco::Net::TCPServerConnectionFactory::Ptr connections(
                new Poco::Net::HTTPServerConnectionFactory(params, handlerFactory));
            // The workers: connections come to them through the gate, with their head read.
            Poco::AutoPtr<Poco::Net::TCPServerDispatcher> dispatcher(
                new Poco::Net::TCPServerDispatcher(connections, pool, params));
            CRequestHeadGate gate(
                socket, [&dispatcher](const Poco::Net::StreamSocket& connection) { dispatcher->enqueue(connection); },
                // Half of the workers stay for complete heads.
                [&dispatcher] { return dispatcher->currentConnections() + dispatcher->queuedConnections() < kMaxThreads / 2; },
                kTimeoutSeconds * 1000);
            gate.Start();
            XLog(32, L"HTTP Server started, port:%d", static_cast<int>(kPort));

            m_served = true;
            waitForTerminationRequest();

            XLog(32, L"HTTP Server Shutting down...");
            gate.Stop();
            dispatcher->stop();
            handlers->AbortConnections();
        }
        pool.joinAll();
    } catch (const Poco::Exception& error) {
        XLog(64, L"HTTP Server failed: %hs", error.displayText().c_str());
    } catch (const std::exception& error) {
        XLog(64, L"HTTP Server failed: %hs", error.what());
    }
    return 0;
}
