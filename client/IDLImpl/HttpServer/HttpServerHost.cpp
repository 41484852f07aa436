/*
 * Runs the local server under a mutex-held state (Idle, Running, Ended), so that End on another
 * thread can stop a run at any point. Run makes the server application, marks it made, serves,
 * then clears the marks. End sends the process-wide termination request at most once per run, and
 * only once the server exists.
 */
#include "HttpServerHost.h"

#include <memory>

#include <Poco/Exception.h>

#include "CorvaneHttpServer.h"
#include "XLog.h"

CHttpServerHost::CHttpServerHost() = default;

CHttpServerHost::~CHttpServerHost() = default;

void CHttpServerHost::Open()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only Ended changes; an Idle or Running host stays as it is.
    if (m_state == State::Ended)
        m_state = State::Idle;
}

void CHttpServerHost::Run(CHttpRequestProcess* process)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A second Run while one is running, and every Run after End, returns here.
        if (m_state != State::Idle)
            return;
        m_state = State::Running;
        m_serverMade = false;
        m_terminationSent = false;
    }

    std::unique_ptr<CCorvaneHttpServer> server;
    try {
        server.reset(new CCorvaneHttpServer);
    } catch (const Poco::Exception& error) {
        XLog(64, L"HTTP Server failed: %hs", error.displayText().c_str());
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // End came while the server was being made, so no run starts and the host stays Ended; a
        // failed construction goes back to Idle.
        if (!server || m_state == State::Ended) {
            if (m_state == State::Running)
                m_state = State::Idle;
            return;
        }
        // From here End may send the process-wide termination request, which only this server
        // waits for.
        m_serverMade = true;
    }

    server->Run(process);

    std::lock_guard<std::mutex> hold(m_lock);
    // A request that went out while the run never reached its wait would end the next run.
    if (m_terminationSent && !server->Served())
        server->TakeTerminationRequest();
    m_serverMade = false;
    if (m_state == State::Running)
        m_state = State::Idle;
}

void CHttpServerHost::End()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_state == State::Running && m_serverMade && !m_terminationSent) {
        CCorvaneHttpServer::terminate();
        m_terminationSent = true;
    }
    // Set even when nothing ran, so later runs return at once until Open.
    m_state = State::Ended;
}
