/*
 * Sends createSheetPlan with name, schoolId, wayOfCheck and examId through the shared homework
 * request.
 */
#include "CreateSheetPlan.h"

#include <atl/atl.h>

CCreateSheetPlan::CCreateSheetPlan()
    : CHomeworkRequest(L"createSheetPlan", L"创建阅卷计划失败", &CallbackCenter::FireCreateSheetPlan)
{
}

HRESULT CCreateSheetPlan::Request(IHttpRequestService* service, BSTR ticket, BSTR name, int schoolId, int wayOfCheck,
                                  int examId)
{
    // A null name fails like a missing service: the failure record fires before any parameter
    // record exists.
    if (!service || !name)
        return FireFailure();
    CComPtr<IDataStruct> parameters;
    HRESULT hr = NewParameters(&parameters);
    // Returns the creation error without firing a failure record.
    if (FAILED(hr))
        return hr;
    parameters->SetString(L"name", name);
    parameters->SetInt(L"schoolId", schoolId);
    parameters->SetInt(L"wayOfCheck", wayOfCheck);
    parameters->SetInt(L"examId", examId);
    return Send(service, ticket, parameters);
}
