/*
 * An atomic flag serves quick looks; a manual-reset event, once set, wakes every waiting pause.
 */
#include "UploadAbort.h"

#include "UploadPause.h"

CUploadAbort::CUploadAbort() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CUploadAbort::~CUploadAbort()
{
    if (m_event)
        CloseHandle(m_event);
}

void CUploadAbort::Set()
{
    m_set = true;
    if (m_event)
        SetEvent(m_event);
}

bool CUploadAbort::Pause(DWORD milliseconds) const
{
    if (IsSet())
        return false;
    // Rechecked: without an event the pause cannot end early.
    return UploadPause(milliseconds, m_event) && !IsSet();
}
