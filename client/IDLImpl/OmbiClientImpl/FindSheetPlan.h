// The platform call "findTopSheetPlans": the newest marking plans of a user; answered through OnFindSheetPlan.
#pragma once

#include "HomeworkRequest.h"

class CFindSheetPlan : public CHomeworkRequest {
public:
    CFindSheetPlan();

    // 0 once the call is with the network library; E_FAIL after the failure record went to the
    // sinks on this thread (no service, or the service refused the call).
    HRESULT Request(IHttpRequestService* service, BSTR ticket, int userId);
};
