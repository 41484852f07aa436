// The exam list: its answer arrives on the network library's thread and reaches the operation
// window as a task on the UI thread.
#include "UIImp.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "OperationDlg/OperationDlg.h"
#include "AssertOut.h"

HRESULT CUIImp::OnExamListResult(IDataStruct* result)
{
    if (!m_uiLoopProxy) {
        OMBI_ASSERT_OUT(L"UIImp", L"m_uiLoopProxy", L"no UI loop");
        return E_FAIL;
    }
    if (!result) {
        OMBI_ASSERT_OUT(L"UIImp", L"result", L"no exam-list result");
        return E_INVALIDARG;
    }
    CComPtr<IGeneralArray> exams;
    if (SUCCEEDED(result->GetArray(L"data", &exams)) && exams)
        PostUITask(base::NewRunnableMethod(this, &CUIImp::_UIThread_OnExamList, exams));
    return 0;
}

HRESULT CUIImp::_UIThread_OnExamList(CComPtr<IGeneralArray> exams)
{
    if (!CheckUIThread(L"_UIThread_OnExamList"))
        return 0;
    if (!exams) {
        OMBI_ASSERT_OUT(L"UIImp", L"exams", L"no exam list");
        return E_INVALIDARG;
    }
    if (!m_pOperationDlg) {
        OMBI_ASSERT_OUT(L"UIImp", L"m_pOperationDlg", L"no operation window");
        return E_FAIL;
    }
    return m_pOperationDlg->FillExamList(exams);
}
