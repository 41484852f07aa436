// The platform call "getExamList": the exams of a school for a marking mode; answered through OnGetExamList.
#pragma once

#include "HomeworkRequest.h"

class CGetExamList : public CHomeworkRequest {
public:
    CGetExamList();

    // 0 once the call is with the network library; E_FAIL after the failure record went to the
    // sinks on this thread (no service, or the service refused the call).
    HRESULT Request(IHttpRequestService* service, BSTR ticket, int schoolId, int wayOfCheck);
};
