/*
 * Sends findTopSheetPlans for one userId through the shared homework request.
 */
#include "FindSheetPlan.h"

#include <atl/atl.h>

CFindSheetPlan::CFindSheetPlan()
    : CHomeworkRequest(L"findTopSheetPlans", L"查询阅卷计划失败", &CallbackCenter::FireFindSheetPlan)
{
}

HRESULT CFindSheetPlan::Request(IHttpRequestService* service, BSTR ticket, int userId)
{
    if (!service)
        return FireFailure();
    CComPtr<IDataStruct> parameters;
    HRESULT hr = NewParameters(&parameters);
    if (FAILED(hr))
        return hr;
    parameters->SetInt(L"userId", userId);
    // limit is always sent as 0.
    parameters->SetInt(L"limit", 0);
    // A refusal by the service fires the failure record inside Send.
    return Send(service, ticket, parameters);
}
