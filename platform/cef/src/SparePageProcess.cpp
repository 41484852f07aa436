#include "SparePageProcess.h"

#include "CefContext.h"

namespace cefimpl {

void SparePageProcess::Start(const std::wstring& program)
{
    if (m_process)
        return;
    // The view of a window on the screen is at most the screen, so the taking browser usually
    // shrinks the view and the frame section made now is large enough.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    m_process.reset(new lumen::LumenProcess(nullptr));
    m_process->SetWakeup(&Wake);
    m_started = false;
    lumen::LumenProcess* process = m_process.get();
    m_starter = std::thread([this, process, program, width, height] {
        m_started = process->Start(program, width > 0 ? width : 800, height > 0 ? height : 600);
    });
}

bool SparePageProcess::Started()
{
    if (m_starter.joinable())
        m_starter.join();
    return m_process && m_started;
}

std::unique_ptr<lumen::LumenProcess> SparePageProcess::Take()
{
    if (!Started()) {
        Discard();
        return nullptr;
    }
    // Without an observer this only notes whether the process has ended; its ready news is dropped.
    m_process->Pump();
    if (!m_process->Running() || WaitForSingleObject(m_process->ProcessHandle(), 0) == WAIT_OBJECT_0) {
        Discard();
        return nullptr;
    }
    return std::move(m_process);
}

void SparePageProcess::Discard()
{
    if (Started())
        m_process->Stop(0);
    m_process.reset();
}

HANDLE SparePageProcess::ProcessHandle()
{
    return Started() ? m_process->ProcessHandle() : nullptr;
}

}  // namespace cefimpl
