/*
 * Gives every request of the local server a new handler over the same borrowed request process,
 * and can make the open connections abort when the server stops.
 */
#include "CorvaneHttpRequestHandlerFactory.h"

#include "CorvaneHttpRequestHandler.h"

CCorvaneHttpRequestHandlerFactory::CCorvaneHttpRequestHandlerFactory(CHttpRequestProcess* process)
    : m_pProcess(process)
{
}

Poco::Net::HTTPRequestHandler* CCorvaneHttpRequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest& request)
{
    (void)request;
    return new CCorvaneHttpRequestHandler(m_pProcess);
}

void CCorvaneHttpRequestHandlerFactory::AbortConnections()
{
    // Raises the factory's serverStopped event with abort set, which the connections being served
    // listen to.
    serverStopped(this, true);
}
