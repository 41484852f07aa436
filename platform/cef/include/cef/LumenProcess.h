// The browser library's side of one Lumenhost.exe: starts it from the program's folder inside a
// job object that kills it when this process ends, sends it input and navigation, and hands its
// events to the owner's thread. Events are read on a thread of their own and delivered by
// LumenProcess::Pump, which the owner calls from its message loop's work step.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cef/LumenProtocol.h"

namespace lumen {

// What the owner hears from its Lumenhost, on the owner's thread.
class LumenObserver {
public:
    virtual ~LumenObserver() = default;
    // A frame: the whole view (B, G, R, A rows top-down) and the rectangles that changed.
    virtual void OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>& dirty) {}
    virtual void OnCursor(int shape) {}
    virtual void OnTitle(const std::string& title) {}
    virtual void OnLoadStart(const std::string& url) {}
    virtual void OnLoadEnd(const std::string& url) {}
    virtual void OnLoadError(const std::string& url, int code, const std::string& text) {}
    // frameUrl: the document that sent it; mainFrame: whether that is the main frame's.
    virtual void OnProcessMessage(const std::string& name, const std::string& frameUrl, bool mainFrame,
                                  const std::vector<std::string>& args) {}
    // The process ended or the channel broke; no further events follow.
    virtual void OnGone() {}
};

class LumenProcess {
public:
    explicit LumenProcess(LumenObserver* observer);
    ~LumenProcess();
    LumenProcess(const LumenProcess&) = delete;
    LumenProcess& operator=(const LumenProcess&) = delete;

    // Starts program (a full path) with a view of width x height; false when it cannot run.
    bool Start(const std::wstring& program, int width, int height);
    bool Running() const { return m_process != nullptr && !m_gone; }
    DWORD ProcessId() const { return m_processId; }
    HANDLE ProcessHandle() const { return m_process; }

    void Navigate(const std::string& url);
    void Resize(int width, int height);
    void Mouse(int kind, int button, int x, int y, int clicks, int modifiers);
    void Wheel(int x, int y, int dx, int dy);
    void Key(uint32_t key);
    void Focus(bool focused);
    void ExecuteScript(const std::string& script);
    // The whole view is painted again.
    void Invalidate();
    // Asks it to end and waits up to timeoutMs; it is killed when it does not.
    void Stop(DWORD timeoutMs);

    // Delivers the events that arrived; true when any was delivered.
    bool Pump();
    // Signalled when events are waiting for Pump.
    HANDLE EventsWaiting() const { return m_waiting; }
    // Called on the reading thread each time events arrive, to wake the owner's thread. Set it
    // before Start.
    void SetWakeup(std::function<void()> wakeup) { m_wakeup = std::move(wakeup); }
    // Hands a started process to another owner, on the owner's thread: Pump delivers to it from
    // then on.
    void SetObserver(LumenObserver* observer) { m_observer = observer; }

    // The full path of Lumenhost.exe beside the running program.
    static std::wstring DefaultProgram();

private:
    struct Incoming {
        uint32_t type = 0;
        std::vector<char> payload;
        bool gone = false;
    };
    void Send(uint32_t type, const Writer& writer = Writer());
    static DWORD WINAPI ReadThread(void* self);
    void ReadLoop();
    void Deliver(const Incoming& message);
    void DeliverFrame(Reader& reader);

    LumenObserver* m_observer;
    HANDLE m_job = nullptr;
    HANDLE m_process = nullptr;
    DWORD m_processId = 0;
    HANDLE m_toChild = nullptr;    // our end of the command pipe
    HANDLE m_fromChild = nullptr;  // our end of the event pipe
    HANDLE m_reader = nullptr;
    HANDLE m_waiting = nullptr;
    std::function<void()> m_wakeup;
    std::mutex m_lock;
    std::deque<Incoming> m_queue;
    bool m_gone = false;
    // The frame section, opened by name as Lumenhost announces it.
    std::string m_sectionName;
    HANDLE m_section = nullptr;
    const uint8_t* m_sectionView = nullptr;
    size_t m_sectionSize = 0;
};

}  // namespace lumen
