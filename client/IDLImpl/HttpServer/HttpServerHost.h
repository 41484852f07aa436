// The client object's hold on its local server: runs it on http_server_thread and ends it in
// order from another thread.
//
// The server is a POCO server application, of which a process may have only one at a time, so it
// is made when a run starts and destroyed when the run ends.
#pragma once

#include <mutex>

class CHttpRequestProcess;

class CHttpServerHost {
public:
    CHttpServerHost();
    ~CHttpServerHost();

    CHttpServerHost(const CHttpServerHost&) = delete;
    CHttpServerHost& operator=(const CHttpServerHost&) = delete;

    // Lets runs start again after End.
    void Open();

    // Serves until End; returns at once after End, when the port is taken or when another
    // server application lives in the process. Runs on http_server_thread.
    void Run(CHttpRequestProcess* process);

    // Makes a running Run return and every later one return at once (until Open). Any thread.
    void End();

private:
    enum class State { Idle, Running, Ended };

    std::mutex m_lock;
    State m_state = State::Idle;
    // The running server application exists, so a termination request reaches it.
    bool m_serverMade = false;
    // A termination request went out during the current run.
    bool m_terminationSent = false;
};
