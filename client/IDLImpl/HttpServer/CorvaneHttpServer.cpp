#include "CorvaneHttpServer.h"

#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include "CorvaneHttpRequestHandlerFactory.h"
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
        params->setKeepAliveTimeout(Poco::Timespan(kKeepAliveSeconds, 0));

        Poco::ThreadPool pool("http_server", 1, kMaxThreads);
        // Every IPv4 interface; no address reuse, so a port that is taken stays with its owner.
        Poco::Net::ServerSocket socket;
        socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), kPort), false);
        socket.listen(kBacklog);
        {
            Poco::Net::HTTPServer server(new CCorvaneHttpRequestHandlerFactory(process), pool, socket, params);
            server.start();
            XLog(32, L"HTTP Server started, port:%d", static_cast<int>(kPort));

            m_served = true;
            waitForTerminationRequest();

            XLog(32, L"HTTP Server Shutting down...");
            server.stopAll(true);
        }
        pool.joinAll();
    } catch (const Poco::Exception& error) {
        XLog(64, L"HTTP Server failed: %hs", error.displayText().c_str());
    } catch (const std::exception& error) {
        XLog(64, L"HTTP Server failed: %hs", error.what());
    }
    return 0;
}
