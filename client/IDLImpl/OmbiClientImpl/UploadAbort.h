// The switch that ends one upload channel's work early: the channel's retry loops look at it
// before each attempt, its pauses wait on it, and its socket looks at it between the short
// slices in which it waits for the network. Once set it stays set; the channel is then deleted.
#pragma once

#include <windows.h>

#include <atomic>

class CUploadAbort {
public:
    CUploadAbort();
    ~CUploadAbort();

    CUploadAbort(const CUploadAbort&) = delete;
    CUploadAbort& operator=(const CUploadAbort&) = delete;

    void Set();
    bool IsSet() const { return m_set.load(); }

    // Pauses for the given time (through the pause seam of UploadPause.h); false, at once, when
    // the switch is or becomes set.
    bool Pause(DWORD milliseconds) const;

private:
    std::atomic<bool> m_set{false};
    HANDLE m_event;
};
