// The platform call "createSheetPlan": creates the marking plan of an exam; answered through OnCreateSheetPlan.
#pragma once

#include "HomeworkRequest.h"

class CCreateSheetPlan : public CHomeworkRequest {
public:
    CCreateSheetPlan();

    // 0 once the call is with the network library; E_FAIL after the failure record went to the
    // sinks on this thread (no service, no name, or the service refused the call).
    HRESULT Request(IHttpRequestService* service, BSTR ticket, BSTR name, int schoolId, int wayOfCheck, int examId);
};
