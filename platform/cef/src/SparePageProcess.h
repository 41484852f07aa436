// The page process started ahead: CefInitialize starts one Lumenhost.exe before any browser asks
// for it, so that its start and the engine's set-up are done by the time the first page is
// loaded. The first browser takes it; later browsers, and a browser whose page process ended,
// start their own. Lives on the UI thread; the process is started on a thread of its own, so
// that CefInitialize does not wait for it.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "cef/LumenProcess.h"

namespace cefimpl {

class SparePageProcess {
public:
    SparePageProcess() = default;
    ~SparePageProcess() { Discard(); }
    SparePageProcess(const SparePageProcess&) = delete;
    SparePageProcess& operator=(const SparePageProcess&) = delete;

    // Begins to start program (a full path) unless a spare is already there.
    void Start(const std::wstring& program);
    // The spare for a browser (it names the observer itself), or null when there is none, it
    // could not start or it has ended meanwhile.
    std::unique_ptr<lumen::LumenProcess> Take();
    // Ends the spare at once: it holds no page.
    void Discard();

    // The spare's process while it waits; null when there is none.
    HANDLE ProcessHandle();

private:
    // Waits until the start has been tried; false when the process did not start.
    bool Started();

    std::unique_ptr<lumen::LumenProcess> m_process;
    std::thread m_starter;
    bool m_started = false;  // written by the starter, read after joining it
};

}  // namespace cefimpl
