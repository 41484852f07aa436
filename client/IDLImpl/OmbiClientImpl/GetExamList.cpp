/*
 * Sends getExamList with wayOfCheck and schoolId through the shared homework request.
 */
#include "GetExamList.h"

#include <atl/atl.h>

CGetExamList::CGetExamList()
    : CHomeworkRequest(L"getExamList", L"获取考试列表失败", &CallbackCenter::FireGetExamList)
{
}

HRESULT CGetExamList::Request(IHttpRequestService* service, BSTR ticket, int schoolId, int wayOfCheck)
{
    if (!service)
        return FireFailure();
    CComPtr<IDataStruct> parameters;
    HRESULT hr = NewParameters(&parameters);
    // Returns the creation error without firing a failure record.
    if (FAILED(hr))
        return hr;
    parameters->SetInt(L"wayOfCheck", wayOfCheck);
    parameters->SetInt(L"schoolId", schoolId);
    return Send(service, ticket, parameters);
}
