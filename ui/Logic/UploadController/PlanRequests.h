// CPlanRequests: the marking plans asked of the platform for the scans of the exam page. The
// platform's answer names no request, so one request is on its way at a time and each answer is
// known to be that request's; a request made meanwhile waits for that answer and goes after it (of
// several, only the latest). The latest request, once refused, may be asked again. UI thread.
#pragma once

#include <windows.h>

#include <atl/atl.h>

struct PlanRequest {
    CComBSTR name;
    int schoolId = 0;
    int checkMode = 0;
    int examId = 0;
    // The upload road's number for the pages scanned for this plan.
    int generation = 0;
};

class CPlanRequests {
public:
    // The teacher asks for a plan. True when it goes on its way now; otherwise it waits for the
    // answer of the one on its way.
    bool Submit(const PlanRequest& request);
    // An answer came: the request it answers. False when none was on its way.
    bool Answered(PlanRequest* request);
    // The request that waited, now on its way. False when none waits or one is on its way.
    bool TakeWaiting(PlanRequest* request);
    // The request was refused; when it is the latest, it may be asked again.
    void Refused(const PlanRequest& request);
    // The refused latest request, on its way again. False when there is none.
    bool TakeRetry(PlanRequest* request);

    bool IsLatest(int generation) const { return generation == m_latest; }
    // Each sending has its own number: a later look knows whether the same sending is still
    // unanswered.
    int Sending() const { return m_sending; }
    bool IsUnanswered(int sending) const { return m_onItsWay && m_sending == sending; }

private:
    void Send(const PlanRequest& request);

    int m_latest = 0;
    bool m_onItsWay = false;
    PlanRequest m_sent;
    int m_sending = 0;
    bool m_hasWaiting = false;
    PlanRequest m_waiting;
    bool m_hasRefused = false;
    PlanRequest m_refused;
};
