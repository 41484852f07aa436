// Who is inside the upload channels. Every call of the client object that reaches a channel
// passes the gate for its whole duration, so that the channels are deleted only once no call is
// left inside them: the gate is shut first (later calls find no channel), the calls in progress
// are cut short, and the deletion waits, for a bounded time, until the last of them has left.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>

class CUploadGate {
public:
    // One call inside the gate; false when the gate was shut (the call must not touch a channel).
    class Pass {
    public:
        explicit Pass(CUploadGate& gate) : m_gate(gate), m_inside(gate.Enter()) {}
        ~Pass()
        {
            if (m_inside)
                m_gate.Leave();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return m_inside; }

    private:
        CUploadGate& m_gate;
        const bool m_inside;
    };

    // Shut at first: the channels do not exist yet.
    CUploadGate() = default;

    void Open();
    void Shut();
    // Waits until no call is inside; false when some still were after the time.
    bool WaitUntilEmpty(DWORD milliseconds);

private:
    bool Enter();
    void Leave();

    std::mutex m_lock;
    std::condition_variable m_empty;
    bool m_open = false;
    int m_inside = 0;
};
