// Answers one request of the local server: "/projector/<action>" with an optional query whose
// value is URL-encoded JSON goes to the client object; every answer has status 200.
#pragma once

#include <string>

#include <Poco/Net/HTTPRequestHandler.h>

class CHttpRequestProcess;

class CCorvaneHttpRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit CCorvaneHttpRequestHandler(CHttpRequestProcess* process);
    ~CCorvaneHttpRequestHandler() override;

    // Runs on a worker thread of the server.
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

    // The body answered for a request URI; empty when there is no process to ask.
    static std::string Answer(CHttpRequestProcess* process, const std::string& uri);

private:
    CHttpRequestProcess* m_pProcess;
};
