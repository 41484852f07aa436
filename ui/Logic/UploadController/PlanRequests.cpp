/*
 * Keeps at most one plan request on its way and one waiting. Submit either sends a request or
 * parks it. Answered clears the sent request, TakeWaiting then sends the parked one, and TakeRetry
 * resends the latest refused request once nothing is on its way or waiting.
 */
#include "UploadController/PlanRequests.h"

void CPlanRequests::Send(const PlanRequest& request)
{
    m_sent = request;
    m_onItsWay = true;
    // Each send gets a new number, which IsUnanswered compares with.
    ++m_sending;
}

bool CPlanRequests::Submit(const PlanRequest& request)
{
    m_latest = request.generation;
    // A new request drops any pending retry of an older refusal.
    m_hasRefused = false;
    if (m_onItsWay) {
        // A newer waiting request replaces an older one, so only the latest is sent.
        m_waiting = request;
        m_hasWaiting = true;
        return false;
    }
    m_hasWaiting = false;
    Send(request);
    return true;
}

bool CPlanRequests::Answered(PlanRequest* request)
{
    if (!m_onItsWay)
        return false;
    *request = m_sent;
    m_onItsWay = false;
    return true;
}

bool CPlanRequests::TakeWaiting(PlanRequest* request)
{
    if (m_onItsWay || !m_hasWaiting)
        return false;
    *request = m_waiting;
    m_hasWaiting = false;
    Send(*request);
    return true;
}

void CPlanRequests::Refused(const PlanRequest& request)
{
    if (!IsLatest(request.generation))
        return;
    m_refused = request;
    m_hasRefused = true;
}

bool CPlanRequests::TakeRetry(PlanRequest* request)
{
    if (m_onItsWay || m_hasWaiting || !m_hasRefused)
        return false;
    *request = m_refused;
    m_hasRefused = false;
    Send(*request);
    return true;
}
