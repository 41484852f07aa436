// Makes one request handler per request of the local server.
#pragma once

#include <Poco/Net/HTTPRequestHandlerFactory.h>

class CHttpRequestProcess;

class CCorvaneHttpRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    // The process is borrowed: it must outlive the server.
    explicit CCorvaneHttpRequestHandlerFactory(CHttpRequestProcess* process);

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

    // Ends the connections that workers are serving, for the server's stop.
    void AbortConnections();

private:
    CHttpRequestProcess* m_pProcess;
};
