/*
 * Counts calls inside under one mutex; Shut only refuses new entries, and the last Leave wakes
 * WaitUntilEmpty.
 */
#include "UploadGate.h"

#include <chrono>

void CUploadGate::Open()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
}

void CUploadGate::Shut()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = false;
}

bool CUploadGate::WaitUntilEmpty(DWORD milliseconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is tested first: an empty gate returns true at once, even for zero
    // milliseconds.
    return m_empty.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_inside == 0; });
}

bool CUploadGate::Enter()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open)
        return false;
    ++m_inside;
    return true;
}

void CUploadGate::Leave()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (--m_inside == 0)
        m_empty.notify_all();
}
